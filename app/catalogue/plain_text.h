#pragma once

#include <string>
#include <string_view>

// Text fields of the catalogue's text files, independent of the process
// locale: '.' is always the decimal point and only the "C" locale's white
// space counts as blank.
namespace catalogue {

// Appends value in fixed notation with six decimals, as "%lf" in the "C"
// locale writes it.
void AppendFixed6(std::string& out, double value);

// Reads a decimal number at pos after optional white space, as "%lf" in the
// "C" locale does (an optional sign, digits, a point, an exponent). Moves
// pos past it and returns true; false when no number starts there or it is
// too large for a double. A number too small for one reads as 0 of its sign.
bool ParseNumber(std::string_view text, size_t& pos, double& value);

bool IsBlank(char c);
size_t SkipBlanks(std::string_view text, size_t pos);
std::string_view TrimBlanks(std::string_view text);

} // namespace catalogue
