#pragma once

#include "image_source.h"

#include <cstdint>
#include <vector>

// A source whose decoder only goes forward (PNG, JPEG): rows come in
// order, an earlier row restarts the decoder from the file's start.
class SequentialSource : public ImageSource {
public:
    bool readRows(int32_t y, int32_t count, uint8_t* out) override;

protected:
    // Starts decoding at row 0; false on failure.
    virtual bool restart() = 0;
    // Decodes the next row, in the output layout.
    virtual bool nextRow(uint8_t* row) = 0;

private:
    bool readInOrder(int32_t y, int32_t count, uint8_t* out);

    int32_t next_ = -1; // -1: not started or failed
    std::vector<uint8_t> skipped_;
};
