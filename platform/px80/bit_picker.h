#pragma once

#include <cstdint>
#include <vector>

// Takes chosen bits of packed one-bit rows (most significant bit first) into
// consecutive output bits: output bit x is source bit columns[x]. The bits
// that come from one source byte are taken together through a table.
class BitPicker {
public:
    explicit BitPicker(const std::vector<int32_t>& columns);

    // Writes (columns.size() + 7) / 8 bytes to dst; the bits after the last
    // output bit are 0. src holds every column named.
    void pick(const uint8_t* src, uint8_t* dst) const;

private:
    // The bits of one source byte that go out next, in order.
    struct Step {
        uint32_t byte;
        uint8_t mask;
        uint8_t count;
    };
    std::vector<Step> steps_;
};
