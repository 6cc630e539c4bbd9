// A file service for a trivial test format: "TSTF", width and height as
// little-endian 16-bit numbers, then one grey value that fills every pixel.

#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "px_no_throw.h"
#include "px_stream.h"

#include <cstdint>
#include <cstring>

namespace {

struct TestHeader {
    int width = 0;
    int height = 0;
    uint8_t value = 0;
};

// Reads exactly 9 bytes from the stream's current position. It fails on a short read or a wrong
// magic, and then leaves the header untouched. For example, bytes 4 and 5 of 0x40 and 0x01 give 64
// | 256 = 320.
bool readHeader(PxStream* stream, TestHeader& header) {
    uint8_t bytes[9];
    if (stream->read(bytes, sizeof bytes) != sizeof bytes || std::memcmp(bytes, "TSTF", 4) != 0)
        return false;
    header.width = bytes[4] | bytes[5] << 8;
    header.height = bytes[6] | bytes[7] << 8;
    header.value = bytes[8];
    return true;
}

class TestReader final : public PxFileReader {
public:
    explicit TestReader(PxStream* stream) : stream_(stream) {}

    // Only mode 0 opens. The seek to 0 makes the header read start at the beginning even when the
    // stream was read before.
    int open(int mode) override {
        if (mode != 0 || !stream_->open(0))
            return 0;
        stream_->seek(0, 0);
        return readHeader(stream_, header_);
    }
    // The reader closes the stream but never deletes it, so the caller keeps ownership and must
    // keep the stream alive while the reader exists.
    void close() override { stream_->close(); }

    // Only these four ids are answered, and everything else goes to the base class, which the
    // contract tests show answering 0.
    int getAttribute(int id, void* value) override {
        auto* slot = static_cast<PxAttributeValue*>(value);
        switch (id) {
        case ImageWidth:
            slot->integer = header_.width;
            return 1;
        case ImageLength:
            slot->integer = header_.height;
            return 1;
        case SamplesPerPixel:
            slot->integer = 1;
            return 1;
        case Compression:
            slot->pointer = "UNCOMPRESSED";
            return 1;
        default:
            return PxFileReader::getAttribute(id, value);
        }
    }

private:
    PxStream* stream_;
    TestHeader header_;
};

class TestAnalyzer final : public PxFileAnalyzer {
public:
    // A null format name means any format, while a given name must match exactly. The header is
    // read from wherever the stream currently stands, without seeking.
    int identify(PxStream* stream, const char* formatName) override {
        if (formatName && std::strcmp(formatName, "TSTF") != 0)
            return 0;
        TestHeader header;
        return readHeader(stream, header) ? 2 : 0;
    }
    PxFileReader* createReader(PxStream* stream) override {
        return pxNewOrNull<TestReader>(stream);
    }
    const char* formatName() override { return "TSTF"; }
};

} // namespace

// Index 0 answers the shared service-kind constant, which the tests expect to read "PX Image File
// Service".
const char* moduleIdentify(int index) {
    switch (index) {
    case 0:
        return kPxFileServiceKind;
    case 1:
        return "PX Image File Reader";
    default:
        return nullptr;
    }
}

PxFileAnalyzer* newPxFileAnalyzer() {
    return pxNewOrNull<TestAnalyzer>();
}
