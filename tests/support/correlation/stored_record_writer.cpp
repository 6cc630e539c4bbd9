#include "stored_record_writer.h"

#include <algorithm>
#include <cstring>

namespace correlation_test {

namespace {

class ByteWriter {
public:
    explicit ByteWriter(ByteOrder order) : order_(order) {}

    void byte(uint8_t value) { bytes_.push_back(value); }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void word(uint16_t value) { put(&value, 2); }
    void longWord(uint32_t value) { put(&value, 4); }
    void real(double value) { put(&value, 8); }
    void name(const std::string& text) {
        const size_t length = std::min<size_t>(text.size(), 144);
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<long>(length));
        zeros(144 - length);
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    // Values are assembled from their numeric value, least significant byte
    // first, so the host's own order never matters.
    void put(const void* value, size_t size) {
        uint64_t bits = 0;
        std::memcpy(&bits, value, size); // the machine is little-endian
        uint8_t little[8];
        for (size_t i = 0; i < size; ++i)
            little[i] = static_cast<uint8_t>(bits >> (8 * i));
        if (order_ == ByteOrder::Big)
            std::reverse(little, little + size);
        bytes_.insert(bytes_.end(), little, little + size);
    }

    ByteOrder order_;
    std::vector<uint8_t> bytes_;
};

void writeShortBody(ByteWriter& out, const ShortBodyFields& body) {
    for (double value : {body.originX, body.originY, body.scale, body.resolution, body.rotation})
        out.real(value);
    for (int16_t value : body.words)
        out.word(static_cast<uint16_t>(value));
    out.longWord(static_cast<uint32_t>(body.longValue));
    out.name(body.name);
}

} // namespace

std::vector<uint8_t> shortBodyBytes(const ShortBodyFields& body, ByteOrder order) {
    ByteWriter out(order);
    writeShortBody(out, body);
    return out.take();
}

std::vector<uint8_t> unnamedShortRecordBytes(uint16_t mark, int16_t height, int16_t width,
                                             const ShortBodyFields& body, ByteOrder order) {
    ByteWriter out(order);
    out.word(mark);
    out.word(0);
    out.word(static_cast<uint16_t>(height));
    out.word(static_cast<uint16_t>(width));
    writeShortBody(out, body);
    return out.take();
}

std::vector<uint8_t> longBodyBytes(const LongBodyFields& body, ByteOrder order) {
    ByteWriter out(order);
    for (double value :
         {body.originX, body.originY, body.scale, body.resolution, body.rotation, body.gamma})
        out.real(value);
    for (int16_t value : body.words)
        out.word(static_cast<uint16_t>(value));
    out.zeros(50);
    out.name(body.name);
    return out.take();
}

std::vector<uint8_t> clipItemBytes(const ClipItemFields& item, ByteOrder order) {
    ByteWriter out(order);
    out.byte(item.kind);
    out.byte(item.flag);
    out.word(static_cast<uint16_t>(item.count));
    out.zeros(4);
    for (double value : item.values)
        out.real(value);
    return out.take();
}

std::vector<uint8_t> polygonItems(int pointCount, uint8_t flag, ByteOrder order) {
    std::vector<uint8_t> bytes;
    int remaining = pointCount;
    int point = 0;
    bool first = true;
    do {
        ClipItemFields item;
        item.kind = 1;
        item.flag = first ? flag : 6;
        item.count = static_cast<int16_t>(first ? pointCount : std::min(remaining, 10));
        for (int j = 0; j < std::min(remaining, 10); ++j, ++point) {
            item.values[2 * j] = 100.0 + point;
            item.values[2 * j + 1] = 200.0 + point;
        }
        remaining -= std::min(remaining, 10);
        const auto itemBytes = clipItemBytes(item, order);
        bytes.insert(bytes.end(), itemBytes.begin(), itemBytes.end());
        first = false;
    } while (remaining > 0);
    return bytes;
}

} // namespace correlation_test
