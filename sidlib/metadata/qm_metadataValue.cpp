/*
 * Implements the metadata cell: a type code, a 64-bit storage word holding the scalar's bytes, and
 * a separately owned string used only by texts. The constructors and read go through setScalar,
 * which clears storage, copies the scalar's bytes in and drops any text, so a value never holds
 * both a scalar and a text. Getters widen by falling back through a chain of narrower getters.
 * Write and read use the same byte width for each type, with float32 sent as its 32-bit pattern.
 */
#include "qm_metadataValue.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_metadataText.h"

#include <cstring>

namespace Quillmark {

namespace {

[[noreturn]] void throwBadCast() {
    throw Exception(lookupMessage(Message::badMetadataCast));
}

const std::string& noText() {
    static const std::string empty;
    return empty;
}

} // namespace

// Deep-copies the text, so the two values never share one string.
MetadataValue::MetadataValue(const MetadataValue& other)
    : StreamWritable(other), StreamReadable(other), type_(other.type_), storage_(other.storage_),
      text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}

MetadataValue& MetadataValue::operator=(const MetadataValue& other) {
    if (this != &other) {
        // Copying first and then moving in leaves this value untouched if the copy throws.
        MetadataValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const std::string& MetadataValue::text() const {
    return text_ ? *text_ : noText();
}

template <typename T> T MetadataValue::scalar() const {
    T value;
    // Reads the low-addressed bytes of storage as T; setScalar wrote them the same way, so a float
    // round-trips bit for bit.
    std::memcpy(&value, &storage_, sizeof value);
    return value;
}

template <typename T> void MetadataValue::setScalar(int32_t type, T value) {
    type_ = type;
    // Zeroed first so the bytes above a narrow scalar are 0, which lets operator== find equal
    // values equal.
    storage_ = 0;
    std::memcpy(&storage_, &value, sizeof value);
    text_.reset();
}

MetadataValue::MetadataValue(uint8_t value) {
    setScalar(MetadataType::uint8, value);
}
MetadataValue::MetadataValue(uint16_t value) {
    setScalar(MetadataType::uint16, value);
}
MetadataValue::MetadataValue(uint32_t value) {
    setScalar(MetadataType::uint32, value);
}
MetadataValue::MetadataValue(const char* text)
    : type_(MetadataType::ascii), text_(std::make_unique<std::string>(text ? text : "")) {}
MetadataValue::MetadataValue(float value) {
    setScalar(MetadataType::float32, value);
}
MetadataValue::MetadataValue(double value) {
    setScalar(MetadataType::float64, value);
}
MetadataValue::MetadataValue(int8_t value) {
    setScalar(MetadataType::int8, value);
}
MetadataValue::MetadataValue(int16_t value) {
    setScalar(MetadataType::int16, value);
}
MetadataValue::MetadataValue(int32_t value) {
    setScalar(MetadataType::int32, value);
}

void MetadataValue::setNone() {
    // Passing a 64-bit zero clears the whole storage word and also drops any text.
    setScalar(MetadataType::none, uint64_t(0));
}

uint8_t MetadataValue::asUInt8() const {
    if (type_ != MetadataType::uint8)
        throwBadCast();
    return scalar<uint8_t>();
}

uint16_t MetadataValue::asUInt16() const {
    return type_ == MetadataType::uint16 ? scalar<uint16_t>() : asUInt8();
}

uint32_t MetadataValue::asUInt32() const {
    // A uint8 of 200 falls through to asUInt16 and then to asUInt8, yielding 200; a signed or text
    // value throws at the end of the chain.
    return type_ == MetadataType::uint32 ? scalar<uint32_t>() : asUInt16();
}

int8_t MetadataValue::asInt8() const {
    if (type_ != MetadataType::int8)
        throwBadCast();
    return scalar<int8_t>();
}

int16_t MetadataValue::asInt16() const {
    return type_ == MetadataType::int16 ? scalar<int16_t>() : asInt8();
}

int32_t MetadataValue::asInt32() const {
    return type_ == MetadataType::int32 ? scalar<int32_t>() : asInt16();
}

const std::string& MetadataValue::asString() const {
    if (type_ != MetadataType::ascii)
        throwBadCast();
    return text();
}

double MetadataValue::asDouble() const {
    switch (type_) {
    case MetadataType::float64:
        return scalar<double>();
    case MetadataType::float32:
        return scalar<float>();
    case MetadataType::uint8:
    case MetadataType::uint16:
    case MetadataType::uint32:
        return asUInt32();
    case MetadataType::int8:
    case MetadataType::int16:
    case MetadataType::int32:
        return asInt32();
    default:
        throwBadCast();
    }
}

void MetadataValue::write(std::ostream& out, int32_t byteOrder) const {
    putUInt8(out, uint8_t(type_), byteOrder);
    switch (type_) {
    case MetadataType::uint8:
    case MetadataType::int8:
        // Each signed type shares the unsigned writer of its width, since only the bit pattern is
        // stored.
        putUInt8(out, scalar<uint8_t>(), byteOrder);
        break;
    case MetadataType::uint16:
    case MetadataType::int16:
        putUInt16(out, scalar<uint16_t>(), byteOrder);
        break;
    case MetadataType::uint32:
    case MetadataType::float32:
    case MetadataType::int32:
        putUInt32(out, scalar<uint32_t>(), byteOrder);
        break;
    case MetadataType::float64:
        putDouble(out, scalar<double>(), byteOrder);
        break;
    case MetadataType::ascii:
        writeMetadataText(out, text());
        break;
    default:
        break;
    }
}

void MetadataValue::read(std::istream& in, int32_t byteOrder) {
    uint8_t type = 0;
    getUInt8(in, type, byteOrder);
    switch (type) {
    case MetadataType::uint8:
    case MetadataType::int8: {
        uint8_t bits = 0;
        getUInt8(in, bits, byteOrder);
        setScalar(type, bits);
        break;
    }
    case MetadataType::uint16:
    case MetadataType::int16: {
        uint16_t bits = 0;
        getUInt16(in, bits, byteOrder);
        setScalar(type, bits);
        break;
    }
    case MetadataType::uint32:
    case MetadataType::float32:
    case MetadataType::int32: {
        uint32_t bits = 0;
        getUInt32(in, bits, byteOrder);
        // A float32 arrives as its 32-bit pattern and is stored unchanged, so scalar<float> reads
        // it back exactly.
        setScalar(type, bits);
        break;
    }
    case MetadataType::float64: {
        double value = 0;
        getDouble(in, value, byteOrder);
        setScalar(type, value);
        break;
    }
    case MetadataType::ascii: {
        // The text is read into a local before anything changes; setScalar then clears the old
        // text and text_ takes the new one.
        std::string text = readMetadataText(in);
        setScalar(type, uint64_t(0));
        text_ = std::make_unique<std::string>(std::move(text));
        break;
    }
    default:
        break;
    }
}

} // namespace Quillmark
