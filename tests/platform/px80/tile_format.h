#pragma once

// The test file service's own format, shared by the module and the tests:
// "PXTT", then little-endian 32-bit width, height, samples per pixel,
// number of coarser levels and the index of a tile that fails to read (-1
// for none). Pixel (x, y), sample c of level L is tilePixel(x << L, y << L, c).

#include "little_endian.h"

#include <cstdint>
#include <string>

inline uint8_t tilePixel(int64_t x, int64_t y, int c) {
    return uint8_t(x * 3 + y * 5 + c * 70);
}

inline std::string tileFileBytes(int32_t width, int32_t height, int32_t samples, int32_t levels,
                                 int32_t failTile) {
    std::string bytes = "PXTT";
    for (int32_t v : {width, height, samples, levels, failTile})
        appendLittleEndian32(bytes, uint32_t(v));
    return bytes;
}

// Private ids of the test service, passed through the host unchanged.
constexpr int kTestCallLog = 40001;      // get: pointer to the reader's call log text
constexpr int kTestUnloadReport = 40002; // set: pointer to a path; at unload the module
                                         // writes there how many of its objects still live
constexpr int kTestSlotAddress = 65005;  // get: writes the slot's own address into the slot
constexpr int kTestAppend = 65002;       // set: pointer to text appended at the file's end
