#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace Quillmark {

// A text as the metadata classes store it: a 32-bit big-endian length L
// (text length + 1) followed by the text and its NUL.
void writeMetadataText(std::ostream& out, const std::string& text);

// Reads L and the L bytes that follow, keeping the text up to the first NUL
// among them. The bytes are taken in pieces, so a stated length beyond the
// stream's end throws IOException without allocating it.
std::string readMetadataText(std::istream& in);

} // namespace Quillmark
