// A file service for tests: the tiled "PXTT" format with coarser levels,
// and the "Correlation" pseudo-format, claimed by name alone.

#include "little_endian.h"
#include "plain_tile_reader.h"
#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "px_no_throw.h"
#include "px_stream.h"
#include "tile_format.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Raised and lowered by every Counted object, so it holds how many readers and analyzers still
// live; the unload report writes this count.
std::atomic<int> liveObjects{0};
std::string unloadReport;

// Writes the live count when the module is unloaded.
struct UnloadReporter {
    // Runs at static destruction, when the module is unloaded; nothing is written unless a reader
    // was given a path through kTestUnloadReport.
    ~UnloadReporter() {
        if (unloadReport.empty())
            return;
        if (std::FILE* f = std::fopen(unloadReport.c_str(), "w")) {
            std::fprintf(f, "%d", liveObjects.load());
            std::fclose(f);
        }
    }
} reporter;

// The four-byte tag, then seven 32-bit fields in the order tileFileBytes writes them.
constexpr size_t kHeaderBytes = 4 + 7 * 4;

// Reads from the stream's current position, so callers rewind first. It fails on a short read, a
// wrong tag, a width or height of 0 or less, or samples outside 1 to 4.
bool readHeader(PxStream* stream, TileFile& h) {
    unsigned char b[kHeaderBytes];
    if (stream->read(b, sizeof b) != sizeof b || std::memcmp(b, "PXTT", 4) != 0)
        return false;
    int32_t v[7];
    for (int i = 0; i < 7; ++i)
        v[i] = int32_t(loadLittleEndian32(b + 4 + 4 * i));
    h = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    return h.width > 0 && h.height > 0 && h.samples >= 1 && h.samples <= 4;
}

class Counted {
public:
    Counted() { ++liveObjects; }
    ~Counted() { --liveObjects; }
};

class TileReader final : public PxFileReader, Counted {
public:
    explicit TileReader(PxStream* stream) : stream_(stream) {}

    // Only mode 0 is accepted; any other mode fails before the stream is opened.
    int open(int mode) override {
        // Each call appends a tag to log_, whose text the tests read through kTestCallLog to check
        // the order of calls.
        log_ += "open;";
        if (mode != 0 || !stream_->open(0))
            return 0;
        stream_->seek(0, 0);
        return readHeader(stream_, h_);
    }
    void close() override {
        log_ += "close;";
        stream_->close();
    }
    int beginAccess() override {
        log_ += "begin;";
        return 1;
    }
    void endAccess() override { log_ += "end;"; }

    int getAttribute(int id, void* value) override {
        auto* slot = static_cast<PxAttributeValue*>(value);
        if (id == ImageWidth || id == ImageLength)
            log_ += "get" + std::to_string(id) + ";";
        if (id == kTestCallLog) {
            // The pointer points into log_ and stays valid only until the log is next appended to.
            slot->pointer = log_.c_str();
            return 1;
        }
        if (id == ExtraSamples && h_.extraSamples >= 0) {
            slot->integer = h_.extraSamples;
            return 1;
        }
        // The sizes answered are those of the chosen level, rounded up by levelSize.
        return answerPlainTileAttribute(id, *slot, levelSize(h_.width), levelSize(h_.height),
                                        h_.samples);
    }

    int setAttribute(int id, const void* value) override {
        const auto* slot = static_cast<const PxAttributeValue*>(value);
        if (id == kTestUnloadReport) {
            unloadReport = static_cast<const char*>(slot->pointer);
            return 1;
        }
        if (id != ImageWidth)
            return 0;
        log_ += "set" + std::to_string(slot->integer) + ";";
        // Picks the coarsest level whose width is still at least the asked width. With width 1000
        // and 3 levels, the levels are 500, 250 and 125 wide: asking 300 gives level 1, asking 100
        // gives level 3, and asking 0 or less gives level 0.
        level_ = 0;
        if (slot->integer > 0)
            while (level_ < h_.levels && levelSize(h_.width, level_ + 1) >= slot->integer)
                ++level_;
        return 1;
    }

    int readTile(int index, void* buffer) override {
        log_ += "tile" + std::to_string(index) + ";";
        if (index == h_.failTile)
            return 0;
        if (index == h_.throwTile)
            throw std::bad_alloc();
        // Pixels of the chosen level are taken from full-resolution coordinates shifted left by
        // the level, which is the rule stated in tile_format.h.
        fillPlainTile(
            index, levelSize(h_.width), h_.samples, buffer,
            [&](int64_t x, int64_t y, int c) { return tilePixel(x << level_, y << level_, c); });
        return 1;
    }

private:
    // Rounds up: a width of 1001 at level 1 is (1001 + 1) >> 1, which is 501. Without a level
    // argument it uses the chosen level_.
    int32_t levelSize(int32_t full, int level = -1) const {
        const int l = level < 0 ? level_ : level;
        return int32_t((int64_t{full} + (int64_t{1} << l) - 1) >> l);
    }

    PxStream* stream_;
    TileFile h_;
    int level_ = 0;
    std::string log_;
};

// Answers no pixels: only the georeferencing-style ids.
class CorrelationReader final : public PxFileReader, Counted {
public:
    explicit CorrelationReader(PxStream* stream) : stream_(stream) {}

    int open(int mode) override {
        if (!stream_->open(mode))
            return 0;
        stream_->seek(0, 0);
        return 1;
    }
    void close() override { stream_->close(); }

    int getAttribute(int id, void* value) override {
        if (id != kTestSlotAddress)
            return 0;
        // Writes the slot's own address into the slot, so a test can see whether the host passed
        // its own slot or a copy of it.
        static_cast<PxAttributeValue*>(value)->pointer = value;
        return 1;
    }
    int setAttribute(int id, const void* value) override {
        if (id != kTestAppend)
            return 0;
        const char* text =
            static_cast<const char*>(static_cast<const PxAttributeValue*>(value)->pointer);
        // Appends at the stream's end and answers 1 only if every byte of the text was written.
        stream_->seek(0, 2);
        const int n = int(std::strlen(text));
        return stream_->write(text, n) == n;
    }

private:
    PxStream* stream_;
};

class TestAnalyzer final : public PxFileAnalyzer, Counted {
public:
    // The order matters. The throwing name is checked first. Correlation is claimed by its name
    // alone, without reading. Any other name except PXTT is refused. A null name or PXTT is
    // claimed only when the header reads.
    int identify(PxStream* stream, const char* formatName) override {
        if (formatName && std::strcmp(formatName, kTestThrowingFormat) == 0)
            throw std::bad_alloc();
        if (formatName && std::strcmp(formatName, "Correlation") == 0)
            return 2;
        if (formatName && std::strcmp(formatName, "PXTT") != 0)
            return 0;
        TileFile h;
        return readHeader(stream, h) ? 2 : 0;
    }
    PxFileReader* createReader(PxStream* stream) override {
        TileFile h;
        // Rewinds before probing the header and again after, so the new reader starts from the
        // first byte; a stream without a valid header gets a CorrelationReader.
        stream->seek(0, 0);
        const bool tiles = readHeader(stream, h);
        stream->seek(0, 0);
        if (tiles)
            return pxNewOrNull<TileReader>(stream);
        return pxNewOrNull<CorrelationReader>(stream);
    }
    PxFileReader* createWriter(PxStream* stream) override {
        return pxNewOrNull<CorrelationReader>(stream);
    }
    const char* formatName() override { return "PXTT"; }
};

} // namespace

const char* moduleIdentify(int index) {
    return index == 0 ? kPxFileServiceKind : index == 1 ? "PX Image File Reader/Writer" : nullptr;
}

PxFileAnalyzer* newPxFileAnalyzer() {
    return pxNewOrNull<TestAnalyzer>();
}
