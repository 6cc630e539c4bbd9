#pragma once

#include "file_px_stream.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One reader of a file-service analyzer opened (mode 0) on a file, as the
// host drives it.
class ReaderSession {
public:
    ReaderSession(PxFileAnalyzer& analyzer, const std::string& path);
    bool opened() const { return opened_; }
    PxFileReader& reader() { return *reader_; }
    // The integer answer of id; nothing when not answered.
    std::optional<int32_t> integer(int id);
    std::optional<float> real(int id);
    int setWidth(int32_t width);
    // Reads tile index into a fresh tile of bytesPerPixel x 16384 bytes;
    // empty when the reader answers 0.
    std::vector<uint8_t> tile(int index, int bytesPerPixel);

private:
    FilePxStream stream_;
    std::unique_ptr<PxFileReader> reader_;
    bool opened_ = false;
};
