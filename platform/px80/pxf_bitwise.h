#pragma once

#include "bit_rows.h"
#include "pxf.h"

// One-bit pixels combine by the colour they show, whatever their storage: a
// pixel is "on" when it is black, that is a set bit of a white-is-zero image
// and a clear bit of a black-is-zero one. OR (4) makes a pixel on where
// either is on, AND (8) where both are.
struct StoredBitOp {
    BitCombine combine; // on the stored bits of the target
    bool invertSource;  // the source's bits first turned into the target's storage
};

// How source bits combine into target bits, each stored with its TIFF
// photometric, so that the target shows op of the two colours.
StoredBitOp storedBitOp(Pxf::BitOp op, int sourcePhotometric, int targetPhotometric);
