#pragma once

#include "mg2_bytes_stream.h"
#include "mg2_image.h"
#include "mg2_level_structure.h"

#include "qm_exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mg2struct {

// What an operation threw: the class (most derived of the library's) and
// the text.
struct Thrown {
    std::string type; // "UnsupportedVersionException", "DataFormatException", ...
    std::string text;
    std::int32_t ioKind = -1;
};

// Runs the action; the library exception it threw, if any. Other exceptions
// pass.
std::optional<Thrown> thrownBy(const std::function<void()>& action);

// The image over an in-memory stream of the bytes, or what its constructor
// threw.
struct OpenedImage {
    explicit OpenedImage(const Bytes& bytes, std::int32_t memoryModel = 0);
    BytesStream stream;
    std::unique_ptr<Quillmark::MG2Image> image;
    std::optional<Thrown> thrown;

    Quillmark::MG2LevelStructure& levels() const { return *image->getMG2Levels(); }
};

// The whole plane of a subband as a rectangle.
Quillmark::SupportRectangle wholeSubband(const Quillmark::MG2LevelStructure& levels,
                                         std::int32_t subband);

// Reads the tables of every record the iterators yield over whole subbands
// and the bytes of every block, between prepareForDecode and finishDecode;
// the number of blocks read.
std::size_t readEveryBlock(Quillmark::MG2LevelStructure& levels);

// The catalogue text of a code as a string.
std::string messageText(std::uint32_t code);

} // namespace mg2struct
