#pragma once

#include "qm_namedStream.h"

namespace Quillmark {

// A read-only window start .. end (end excluded) of a parent stream, which
// it does not own. It keeps its own position and puts the parent there
// before every read (unless the parent is there already), so several
// holders of one parent do not disturb each other. Constructing it opens it.
class SubStream : public NamedStream {
public:
    SubStream(Stream* parent, int64_t start, int64_t end);
    ~SubStream() override = default;

    // Any arguments: back to the window's start.
    bool open(const char* path, const char* mode, const void* parameters) override;
    bool close() override { return true; }
    bool isOpen() const override;
    bool flush() override;
    bool seek(int32_t offset, int32_t origin) override { return seek64(offset, origin); }
    bool tell(int32_t& position) override;
    bool has64BitOffsets() const override { return true; }
    // A target outside start .. end fails and moves nothing.
    bool seek64(int64_t offset, int32_t origin) override;
    // Position relative to start.
    bool tell64(int64_t& position) override;
    // False when the read would pass end.
    bool read(void* buffer, size_t count) override;
    // Throws UnimplementedException.
    bool write(const void* buffer, size_t count) override;

protected:
    NamedStream* createEmpty() const override { return new SubStream(parent_, start_, end_); }

private:
    bool seekParent(int64_t target);
    bool parentIsAt(int64_t target);

    Stream* parent_;
    int64_t start_;
    int64_t end_;
    int64_t position_;
};

} // namespace Quillmark
