#include "tiff_writer.h"

#include <algorithm>

namespace correlation_test {

namespace {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

} // namespace

TiffBuilder::TiffBuilder(ByteOrder order) : order_(order) {
    body_.resize(8); // the header, written by bytes()
    const uint32_t pixel = block({0x80});
    for (const TiffEntryFields& e : std::vector<TiffEntryFields>{
             {256, kShort, 1, 1},    // ImageWidth
             {257, kShort, 1, 1},    // ImageLength
             {258, kShort, 1, 8},    // BitsPerSample
             {259, kShort, 1, 1},    // Compression: none
             {262, kShort, 1, 1},    // PhotometricInterpretation: black is zero
             {273, kLong, 1, pixel}, // StripOffsets
             {277, kShort, 1, 1},    // SamplesPerPixel
             {278, kShort, 1, 1},    // RowsPerStrip
             {279, kLong, 1, 1}})    // StripByteCounts
        entry(e);
}

uint32_t TiffBuilder::block(const std::vector<uint8_t>& bytes) {
    if (body_.size() % 2)
        body_.push_back(0); // word boundary, as TIFF asks
    const auto offset = static_cast<uint32_t>(body_.size());
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return offset;
}

void TiffBuilder::doubles(uint16_t tag, const std::vector<double>& values) {
    ByteWriter out(order_);
    for (double value : values)
        out.real(value);
    entry({tag, 12, static_cast<uint32_t>(values.size()), block(out.take())});
}

void TiffBuilder::shorts(uint16_t tag, const std::vector<uint16_t>& values) {
    ByteWriter out(order_);
    for (uint16_t value : values)
        out.word(value);
    entry({tag, kShort, static_cast<uint32_t>(values.size()), block(out.take())});
}

std::vector<uint8_t> TiffBuilder::bytes() const {
    std::vector<uint8_t> file = body_;
    if (file.size() % 2)
        file.push_back(0);
    const auto directoryAt = static_cast<uint32_t>(file.size());
    ByteWriter header(order_);
    header.byte(order_ == ByteOrder::Little ? 'I' : 'M');
    header.byte(order_ == ByteOrder::Little ? 'I' : 'M');
    header.word(magic_);
    header.longWord(directoryAt);
    const auto headerBytes = header.take();
    std::copy(headerBytes.begin(), headerBytes.end(), file.begin());

    std::vector<TiffEntryFields> sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.tag < b.tag; });
    ByteWriter directory(order_);
    directory.word(static_cast<uint16_t>(sorted.size()));
    for (const TiffEntryFields& e : sorted) {
        directory.word(e.tag);
        directory.word(e.type);
        directory.longWord(e.count);
        if (e.type == kShort && e.count == 1) {
            directory.word(static_cast<uint16_t>(e.valueOrOffset));
            directory.word(0);
        } else {
            directory.longWord(e.valueOrOffset);
        }
    }
    directory.longWord(0); // no further directory
    const auto directoryBytes = directory.take();
    file.insert(file.end(), directoryBytes.begin(), directoryBytes.end());
    return file;
}

std::vector<uint8_t> privateDirectoryBytes(const std::vector<PrivateEntryFields>& entries,
                                           ByteOrder order) {
    ByteWriter out(order);
    out.word(static_cast<uint16_t>(entries.size()));
    for (const PrivateEntryFields& e : entries) {
        out.word(e.type);
        out.word(0);
        out.longWord(e.items);
        out.longWord(e.offset);
    }
    return out.take();
}

} // namespace correlation_test
