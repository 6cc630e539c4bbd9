/*
 * Maps the attribute ids shared by the tiled readers onto the fields of a PxTiledImage; a caller
 * handles only the ids for which this answers -1.
 */
#include "px_tiled_reader.h"

int pxAnswerTiledAttribute(int id, PxAttributeValue& slot, const PxTiledImage& image) {
    switch (id) {
    case ImageWidth:
        slot.integer = image.width;
        return 1;
    case ImageLength:
        slot.integer = image.height;
        return 1;
    case BitsPerSample:
        slot.integer = image.bitsPerSample;
        return 1;
    case Compression:
        // Tiles are served already decoded, so the compression is always this fixed string, passed
        // in the pointer member.
        slot.pointer = "UNCOMPRESSED";
        return 1;
    case Orientation:
    case ReaderAttribute16884:
        slot.integer = 0;
        return 1;
    case SamplesPerPixel:
        slot.integer = image.samplesPerPixel;
        return 1;
    case ExtraSamples:
        // A fourth sample follows three colours.
        if (image.samplesPerPixel != 4)
            return 0;
        slot.integer = 1;
        return 1;
    case StripByteCounts:
        // The pointer is passed through unchecked, so the host gets null when the image has no
        // counts.
        slot.pointer = image.tileByteCounts;
        return 1;
    case TileWidth:
    case TileLength:
        slot.integer = kPxTileSide;
        return 1;
    // This id is a flag: only the return value answers it, and the slot is left untouched.
    case ReaderFlag16907:
        return 1;
    // -1 tells the caller that the id is not one of the shared ones, so the reader must answer it
    // itself.
    default:
        return -1;
    }
}
