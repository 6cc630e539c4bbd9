#pragma once

#include "safe_file_writer.h"

#include <string>
#include <string_view>

namespace catalogue {

// Writes a text file with CR LF line ends through a safe file writer: the
// target is replaced only by a complete file.
class TextFileWriter {
public:
    explicit TextFileWriter(std::string path);

    void Text(std::string_view text);
    // Fixed notation with six decimals, independent of the locale.
    void Number(double value);
    void EndLine() { Text("\r\n"); }

    // True when every byte was written and the target replaced.
    bool Commit();

private:
    void Flush();

    pw::SafeFileWriter file_;
    std::string buffer_;
};

} // namespace catalogue
