#pragma once

#include <cstdint>

// The value slot of getAttribute/setAttribute. The host zero-fills one of
// these and passes its address as the `void*` argument; a get writes the
// member named for the id below, a set reads it. Several ids carry pointers,
// so the slot is pointer-sized.
union PxAttributeValue {
    int32_t integer;
    float real;
    const void* pointer;
};

// Attribute ids shared by analyzers and readers. "flag" ids are answered by
// the return value alone; nothing is written to the slot. Ids a plug-in does
// not know answer 0 and leave the slot untouched.
enum PxAttributeId : int {
    // integer. get: width in pixels at the current resolution;
    // set on a reader: the wanted output width, -1 = full resolution.
    ImageWidth = 256,
    ImageLength = 257,     // integer: height in pixels at the current resolution
    BitsPerSample = 258,   // integer
    Compression = 259,     // pointer to const char: tile encoding, "UNCOMPRESSED" for decoded tiles
    Orientation = 274,     // integer: 0
    SamplesPerPixel = 277, // integer: samples per pixel of the tiles
    NeverAnswered278 = 278,
    StripByteCounts = 279,        // pointer to const int32_t[tiles], owned by the reader
    XResolution = 282,            // real
    YResolution = 283,            // real
    ResolutionUnit = 296,         // integer
    TileWidth = 322,              // integer: 128
    TileLength = 323,             // integer: 128
    ExtraSamples = 338,           // integer: 1 when a fourth sample follows three colour samples
    ReaderAttribute16884 = 16884, // integer: readers answer 0
    FormatFlag16893 = 16893,      // flag
    TransparencyIndex = 16895,    // integer: index of the transparent palette entry
    FormatFlag16903 = 16903,      // flag
    ReaderFlag16907 = 16907,      // flag
    // integer, set on a reader by the host once it is open: the memory
    // budget of the imaging library (pxEnter), in kilobytes; no buffer the
    // reader holds for one decode should take more.
    MemoryBudgetKilobytes = 16961,
};

// Georeferencing protocol ids, 65000 to 65006; their value types are fixed
// by the georeferencing module's protocol header.
constexpr int kFirstCorrelationId = 65000;
constexpr int kLastCorrelationId = 65006;

// Size of every tile served through readTile.
constexpr int kPxTileSide = 128;
