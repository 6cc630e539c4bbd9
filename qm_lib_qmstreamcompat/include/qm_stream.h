#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillmark {

// Origins of Stream and ByteStream seeks.
inline constexpr int32_t seekFromBeginning = 1;
inline constexpr int32_t seekFromCurrent = 2;
inline constexpr int32_t seekFromEnd = 3;

// The decoding library's general byte stream. Operations answer true on
// success; a failed read moves nothing (the position stays where it was).
class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream();

    // Same answer as isDuplicable.
    virtual bool capability() const;
    virtual bool isDuplicable() const;
    // Parameters to pass to open again; none for every class.
    virtual const void* openParameters() const;
    virtual const char* streamName() const;
    virtual const char* streamMode() const;
    // "file" or "unknown".
    virtual const char* protocol() const;
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool flush();
    virtual bool isSeekable() const;
    virtual bool seek(int32_t offset, int32_t origin);
    virtual bool tell(int32_t& position);
    virtual bool has64BitOffsets() const;
    virtual bool seek64(int64_t offset, int32_t origin);
    virtual bool tell64(int64_t& position);
    // True when exactly count bytes came or went.
    virtual bool read(void* buffer, size_t count) = 0;
    virtual bool write(const void* buffer, size_t count) = 0;
    virtual bool open(const char* path, const char* mode, const void* parameters) = 0;
    // A new stream on the same source (mode null: this stream's own mode),
    // owned by the caller, or null.
    virtual Stream* duplicate(const char* mode, const void* parameters);
    // Closes and opens again on the same source.
    virtual bool reopen(const char* mode, const void* parameters);

    // reopen when the stream has been opened at least once, else false.
    bool reopenIfOpen(const char* mode, const void* parameters);

    // Set once the stream has been opened; never cleared by close.
    bool hasBeenOpened() const { return opened_; }
    // When set, the typed reads of qm_streamReads take multi-byte values
    // as big-endian; clear, as little-endian.
    bool isBigEndian() const { return bigEndian_; }
    void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }
    // The result that StreamAdapter reports when an open or close fails.
    int32_t errorCode() const { return errorCode_; }

protected:
    void markOpened() { opened_ = true; }

private:
    bool opened_ = false;
    bool bigEndian_ = false;
    const int32_t errorCode_ = -1;
};

} // namespace Quillmark
