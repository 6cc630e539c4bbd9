// Seed inputs of the metadata fuzzer, laid out by hand from the stored
// forms: a value is its type byte and the scalar (or a big-endian length and
// the text with its NUL); a record is its row count, each row's count and
// values, the key as a text, the shape byte and the two dimensions.

#include "metadata_input.h"
#include "seed_folder.h"

#include <cstdint>
#include <string>

namespace {

using namespace metadata_fuzz;

// Builds the bytes of one seed by chained calls, in the byte order chosen at construction.
class Bytes {
public:
    explicit Bytes(bool little) : little_(little) {}
    Bytes& byte(uint8_t value) {
        text_.push_back(char(value));
        return *this;
    }
    // Writes width bytes, low byte first only when little and not big. 513 (0x0201) in 2 bytes
    // gives 01 02 little-endian and 02 01 big-endian.
    Bytes& number(uint64_t value, int width, bool big = false) {
        for (int i = 0; i < width; ++i) {
            const int shift = (little_ && !big) ? 8 * i : 8 * (width - 1 - i);
            text_.push_back(char((value >> shift) & 0xFF));
        }
        return *this;
    }
    // The length counts the NUL: "WGS 84" is written as 7, always big-endian, then the seven
    // bytes.
    Bytes& text(const std::string& value) {
        number(value.size() + 1, 4, true);
        text_ += value;
        text_.push_back('\0');
        return *this;
    }
    // height rows of width cells each, all of one type. Cell (r, c) holds r * 10 + c + 1, so row
    // 1, column 2 holds 13. cellWidth must be the stored size of the type; type 5 ignores it and
    // writes a text cell.
    Bytes& record(const std::string& key, uint8_t shape, uint32_t width, uint32_t height,
                  uint8_t type, int cellWidth) {
        number(height, 4);
        for (uint32_t r = 0; r < height; ++r) {
            number(width, 4);
            for (uint32_t c = 0; c < width; ++c) {
                byte(type);
                if (type == 5)
                    text("cell " + std::to_string(r) + "," + std::to_string(c));
                else
                    number(r * 10 + c + 1, cellWidth);
            }
        }
        text(key);
        byte(shape);
        // The dimensions repeat width and height after the shape byte.
        return number(width, 4).number(height, 4);
    }
    const std::string& bytes() const { return text_; }

private:
    bool little_;
    std::string text_;
};

} // namespace

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder seeds(argc, argv);
    // Every seed is written in both byte orders, told apart by the name suffix.
    for (const bool little : {false, true}) {
        const std::string order = little ? "-le" : "-be";
        const uint8_t orderBit = little ? kLittleEndianBit : 0;
        seeds.write("value-u16" + order,
                    Bytes(little).byte(ValueContent | orderBit).byte(2).number(513, 2).bytes());
        seeds.write("value-double" + order, Bytes(little)
                                                .byte(ValueContent | orderBit)
                                                .byte(7)
                                                .number(0x400921FB54442D18ull, 8)
                                                .bytes());
        seeds.write("value-text" + order,
                    Bytes(little).byte(ValueContent | orderBit).byte(5).text("WGS 84").bytes());
        seeds.write(
            "dimensions" + order,
            Bytes(little).byte(DimensionsContent | orderBit).number(3, 4).number(2, 4).bytes());
        seeds.write("record-array" + order, Bytes(little)
                                                .byte(RecordContent | orderBit)
                                                .record("IMAGE::WIDTH", 2, 3, 1, 3, 4)
                                                .bytes());
        // Four records back to back, mixing shapes, types and cell widths, including a text table.
        seeds.write("records" + order, Bytes(little)
                                           .byte(RecordsContent | orderBit)
                                           .record("IMAGE::SINGLE", 1, 1, 1, 9, 2)
                                           .record("IMAGE::TABLE", 3, 2, 2, 5, 0)
                                           .record("IMAGE::BYTES", 2, 4, 1, 1, 1)
                                           .record("IMAGE::FLOATS", 2, 2, 1, 6, 4)
                                           .bytes());
    }
    return 0;
}
