#pragma once

#include "px_attributes.h"

#include <cstdint>

// What the readers that serve decoded 128 x 128 tiles of 8-bit samples
// (one a pixel, or three colours and a fourth) tell the host alike.
struct PxTiledImage {
    int32_t width = 0, height = 0; // at the current resolution; 0 until set
    int32_t bitsPerSample = 0;
    int32_t samplesPerPixel = 0;
    const int32_t* tileByteCounts = nullptr; // one a tile, or null
};

// Answers the ids such readers share: 1 answered (the slot written as the
// id's type says; nothing for a flag), 0 known but not answered (the
// fourth sample of one-sample tiles), -1 not one of them.
int pxAnswerTiledAttribute(int id, PxAttributeValue& slot, const PxTiledImage& image);
