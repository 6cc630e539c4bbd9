/*
 * Writes image files that end in a fixed-size trailer. TrailerImageBuilder collects the image
 * bytes and the appended records, with one trailer entry each. bytes() then appends the trailer
 * that trailerBytes builds from those entries.
 */
#include "trailer_writer.h"

#include "byte_writer.h"

namespace correlation_test {

std::vector<uint8_t> trailerBytes(const std::vector<TrailerEntryFields>& entries,
                                  uint16_t storedCount) {
    ByteWriter out(ByteOrder::Little);
    out.zeros(8);
    for (uint8_t b : {0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A})
        out.byte(b);
    out.word(0x4949);
    out.word(0xFFFF);
    out.word(2);
    out.word(storedCount);
    for (size_t i = 0; i < entries.size() && i < 20; ++i) {
        const TrailerEntryFields& e = entries[i];
        out.word(e.type);
        out.word(e.word2);
        out.word(e.word3);
        out.word(e.items);
        out.longWord(e.offset);
        out.longWord(e.length);
    }
    // The header takes 24 bytes and each entry slot 16, so 20 slots fill 344 exactly and leave no
    // padding; with 3 entries the padding is 344 − 72 = 272 zero bytes.
    out.zeros(344 - out.size());
    return out.take();
}

uint8_t imageDataByte(size_t i) {
    // Wraps modulo 256: byte 0 is 7, byte 1 is 38, byte 9 is 30.
    return static_cast<uint8_t>(i * 31 + 7);
}

TrailerImageBuilder::TrailerImageBuilder(uint32_t dataSize, uint16_t codingKind) {
    for (size_t i = 0; i < dataSize; ++i)
        body_.push_back(imageDataByte(i));
    entries_.push_back({1, codingKind, 2, 0, 0, dataSize});
}

uint32_t TrailerImageBuilder::add(uint16_t type, uint16_t items,
                                  const std::vector<uint8_t>& bytes) {
    const auto offset = static_cast<uint32_t>(body_.size());
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    entries_.push_back({type, 0, 2, items, offset, static_cast<uint32_t>(bytes.size())});
    return offset;
}

std::vector<uint8_t> TrailerImageBuilder::bytes() const {
    std::vector<uint8_t> file = body_;
    // A count set by storeCount wins even when it disagrees with the entries written, e.g. 25
    // stored when only 20 slots exist.
    const auto count = static_cast<uint16_t>(storedCount_ >= 0 ? storedCount_ : entries_.size());
    const auto trailer = trailerBytes(entries_, count);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

} // namespace correlation_test
