#pragma once

#include <cstdint>

namespace Quillmark {

// What the samples of a pixel mean: a colour-space code and the number of
// bands the code implies (0 for codes whose band count the image decides).
class ColorSpace {
public:
    static constexpr int32_t rgb = 0;
    static constexpr int32_t cmyk = 2;
    static constexpr int32_t grayscale = 3;
    static constexpr int32_t rgbk = 4;
    static constexpr int32_t yiq = 10;
    static constexpr int32_t yiqk = 11;
    static constexpr int32_t elevation = 2000;
    static constexpr int32_t multispectral = 3000;
    static constexpr int32_t firstUserDefined = 50001;
    static constexpr int32_t lastUserDefined = 99998;

    // Code -1, no bands.
    ColorSpace() = default;
    explicit ColorSpace(int32_t code);

    int32_t code() const { return code_; }
    int32_t bandCount() const { return bandCount_; }
    bool is(int32_t code) const { return code_ == code; }
    bool isNot(int32_t code) const { return code_ != code; }
    // "RGB", "CMYK", ..., "User Defined" or "Unknown".
    const char* name() const;

    bool operator==(const ColorSpace&) const = default;

private:
    int32_t code_ = -1;
    int32_t bandCount_ = 0;
};

} // namespace Quillmark
