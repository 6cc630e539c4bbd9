/*
 * Text and numbers gather in a buffer that goes to the safe file writer once it holds 64 KiB;
 * Commit writes what is left, then replaces the target.
 */
#include "text_file_writer.h"

#include "plain_text.h"

namespace catalogue {

namespace {
constexpr size_t kFlushSize = 1 << 16;
}

TextFileWriter::TextFileWriter(std::string path) : file_(std::move(path)) {
    // Room past the threshold for the append that crosses it, so it does not reallocate.
    buffer_.reserve(kFlushSize + 512);
}

void TextFileWriter::Text(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize)
        Flush();
}

void TextFileWriter::Number(double value) {
    AppendFixed6(buffer_, value);
    if (buffer_.size() >= kFlushSize)
        Flush();
}

void TextFileWriter::Flush() {
    file_.write(buffer_);
    buffer_.clear();
}

bool TextFileWriter::Commit() {
    Flush();
    return file_.commit();
}

} // namespace catalogue
