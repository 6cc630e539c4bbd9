#pragma once

#include "qm_typedStreamIO.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Quillmark {

// Value type codes of metadata values and classical tags.
namespace MetadataType {
inline constexpr int32_t uint8 = 1;
inline constexpr int32_t uint16 = 2;
inline constexpr int32_t uint32 = 3;
inline constexpr int32_t noData = 4;
inline constexpr int32_t ascii = 5;
inline constexpr int32_t float32 = 6;
inline constexpr int32_t float64 = 7;
inline constexpr int32_t int8 = 8;
inline constexpr int32_t int16 = 9;
inline constexpr int32_t int32 = 10;
inline constexpr int32_t none = 11;
} // namespace MetadataType

// One metadata cell: a typed scalar or a text. Serialised as the type code
// in one byte followed by the scalar in the caller's byte order, or by a
// big-endian length (text length + 1) and the text with its NUL.
class MetadataValue : public StreamWritable, public StreamReadable {
public:
    // Type none, zero storage.
    MetadataValue() = default;
    explicit MetadataValue(uint8_t value);
    explicit MetadataValue(uint16_t value);
    explicit MetadataValue(uint32_t value);
    // A null text counts as empty.
    explicit MetadataValue(const char* text);
    explicit MetadataValue(float value);
    explicit MetadataValue(double value);
    explicit MetadataValue(int8_t value);
    explicit MetadataValue(int16_t value);
    explicit MetadataValue(int32_t value);
    MetadataValue(const MetadataValue& other);
    MetadataValue(MetadataValue&&) noexcept = default;
    MetadataValue& operator=(const MetadataValue& other);
    MetadataValue& operator=(MetadataValue&&) noexcept = default;
    virtual ~MetadataValue() = default;

    void setNone();
    int32_t type() const { return type_; }

    // Each getter throws Exception "Bad cast in metadata." for a type it
    // does not accept. The unsigned getters accept their own type and every
    // narrower unsigned one, the signed getters likewise; asDouble accepts
    // every numeric type.
    uint8_t asUInt8() const;
    uint16_t asUInt16() const;
    uint32_t asUInt32() const;
    int8_t asInt8() const;
    int16_t asInt16() const;
    int32_t asInt32() const;
    const std::string& asString() const;
    double asDouble() const;

    void write(std::ostream& out, int32_t byteOrder) const override;
    // Takes the type and value that follow; for types without a value (and
    // unknown codes) nothing more is read and the value is left as it was.
    // A short stream throws IOException and leaves the value as it was.
    void read(std::istream& in, int32_t byteOrder) override;

    bool operator==(const MetadataValue& other) const {
        return type_ == other.type_ && storage_ == other.storage_ && text() == other.text();
    }

private:
    template <typename T> T scalar() const;
    template <typename T> void setScalar(int32_t type, T value);
    // The text; empty for values of other types.
    const std::string& text() const;

    int32_t type_ = MetadataType::none;
    uint64_t storage_ = 0;
    // Held apart, and only by texts: a cell of a large numeric array stays
    // small.
    std::unique_ptr<std::string> text_;
};

} // namespace Quillmark
