/*
 * Connects MrSID decoding to the plug-in's analyzer interface. identify checks the magic.
 * createReader opens the file by its path through openTiledImage and wraps the image, with a
 * region source, in a SidFileReader. openTiledImage registers colour transformers once and refuses
 * layouts without a transformer. The entry points run under pxNoThrow, with 0 or null as the
 * fallback.
 */
#include "sid_file_analyzer.h"

#include "mrsid_file_image.h"
#include "px_attributes.h"
#include "px_no_throw.h"
#include "px_stream.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "sid_file_reader.h"
#include "sid_region_source.h"

#include <cstring>
#include <mutex>

namespace sid {

using namespace Quillmark;

namespace {

// The registry belongs to this module's copy of the decoding library;
// filled once, before the first image is opened.
void registerTransformersOnce() {
    static std::once_flag once;
    // call_once keeps concurrent first opens from registering twice.
    std::call_once(once, [] { registerColorTransformers(); });
}

} // namespace

std::unique_ptr<MrSIDImage> openTiledImage(const char* path) {
    registerTransformersOnce();
    // The constructor already reads the header, so library exceptions leave from here.
    auto image = std::make_unique<MrSIDFileImage>(FileSpecification(path), 0);
    if (!findColorTransformer(tileLayoutFor(*image), image->pixelLayout()))
        return nullptr;
    return image;
}

int SidFileAnalyzer::identify(PxStream* stream, const char* formatName) {
    return pxNoThrow(
        [&] {
            // A format name other than "SID" is declined, and a null name accepts any file.
            if (!stream || (formatName && std::strcmp(formatName, "SID") != 0))
                return 0;
            char magic[4];
            // Answers 2 to claim the file; a short read or another magic answers 0.
            return stream->read(magic, 4) == 4 && std::memcmp(magic, "msid", 4) == 0 ? 2 : 0;
        },
        0);
}

PxFileReader* SidFileAnalyzer::createReader(PxStream* stream) {
    return pxNoThrow(
        [&]() -> PxFileReader* {
            // The image is opened by path, not through the stream, so a stream without a path
            // cannot be read.
            const char* path = stream ? stream->path() : nullptr;
            if (!path)
                return nullptr;
            std::unique_ptr<MrSIDImage> image;
            try {
                image = openTiledImage(path);
            } catch (const Exception&) {
                return nullptr;
            }
            if (!image)
                return nullptr;
            auto source = std::make_unique<NavigatorRegionSource>(*image);
            // The reader owns both the image and the source. The source refers to the image, and
            // the reader's destructor frees the source first.
            return new SidFileReader(stream, std::move(image), std::move(source));
        },
        nullptr);
}

const char* SidFileAnalyzer::description() {
    return "Mr. SID Reader";
}

const char* const* SidFileAnalyzer::extensions() {
    static const char* const kExtensions[] = {"sid", nullptr};
    return kExtensions;
}

const char* SidFileAnalyzer::legalNotice() {
    return "MrSID images are decoded by the Plattwerk MrSID decoding library.";
}

int SidFileAnalyzer::getAttribute(int id, void*) {
    // Only these two flags are set; any other id answers 0.
    return id == FormatFlag16893 || id == FormatFlag16903 ? 1 : 0;
}

} // namespace sid
