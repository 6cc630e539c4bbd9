#pragma once

// The test file service's own format, shared by the module and the tests:
// "PXTT", then the fields of TileFile as little-endian 32-bit integers.
// Pixel (x, y), sample c of level L is tilePixel(x << L, y << L, c).

#include "little_endian.h"

#include <cstdint>
#include <string>

inline uint8_t tilePixel(int64_t x, int64_t y, int c) {
    return uint8_t(x * 3 + y * 5 + c * 70);
}

struct TileFile {
    int32_t width = 0, height = 0;
    int32_t samples = 1;       // SamplesPerPixel, the bytes of a tile pixel
    int32_t levels = 0;        // coarser levels
    int32_t failTile = -1;     // a tile whose read answers 0
    int32_t throwTile = -1;    // a tile whose read throws std::bad_alloc, as no module may
    int32_t extraSamples = -1; // the ExtraSamples answer; -1 for none
};

inline std::string tileFileBytes(const TileFile& f) {
    std::string bytes = "PXTT";
    for (int32_t v :
         {f.width, f.height, f.samples, f.levels, f.failTile, f.throwTile, f.extraSamples})
        appendLittleEndian32(bytes, uint32_t(v));
    return bytes;
}

// A format name whose identify throws std::bad_alloc, as no module may.
constexpr const char* kTestThrowingFormat = "THROWING";

// Private ids of the test service, passed through the host unchanged.
constexpr int kTestCallLog = 40001;      // get: pointer to the reader's call log text
constexpr int kTestUnloadReport = 40002; // set: pointer to a path; at unload the module
                                         // writes there how many of its objects still live
constexpr int kTestSlotAddress = 65005;  // get: writes the slot's own address into the slot
constexpr int kTestAppend = 65002;       // set: pointer to text appended at the file's end
