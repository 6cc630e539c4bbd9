/*
 * Wraps a Stream so the kernel can use it as a ByteStream. The stream's true/false answers become
 * the byte counts, 0/1 codes or error codes that ByteStream expects. The name, mode and parameters
 * taken from the stream at construction are reused for open, reopen and duplicate. Reads rely on
 * the stream's all-or-nothing reads and fall back to remainingBytes to deliver a short tail.
 */
#include "qm_streamAdapter.h"

#include "qm_stream.h"

#include <new>

namespace Quillmark {

namespace {

// Turns an absent value back into null, so a name or mode given as null reaches the stream as null
// rather than as an empty string.
const char* orNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

} // namespace

StreamAdapter::StreamAdapter(Stream* stream, bool ownsStream)
    : stream_(stream), ownsStream_(ownsStream) {
    if (stream_) {
        initialize(stream_->streamName(), stream_->streamMode(), stream_->openParameters());
        stream_->setBigEndian(false);
    }
}

StreamAdapter::~StreamAdapter() {
    if (ownsStream_)
        delete stream_;
}

int32_t StreamAdapter::initialize(const char* name, const char* mode, const void* parameters) {
    name_ = name ? std::optional<std::string>(name) : std::nullopt;
    mode_ = mode ? std::optional<std::string>(mode) : std::nullopt;
    parameters_ = parameters;
    return 0;
}

bool StreamAdapter::isOpen() const {
    return stream_ && stream_->isOpen();
}

int32_t StreamAdapter::open() {
    if (!stream_)
        return -1;
    if (stream_->isOpen())
        return 0;
    // A stream opened before is reopened with the kept mode and parameters; only a first open
    // passes the name.
    const bool opened = stream_->hasBeenOpened()
                            ? stream_->reopenIfOpen(orNull(mode_), parameters_)
                            : stream_->open(orNull(name_), orNull(mode_), parameters_);
    return opened ? 0 : stream_->errorCode();
}

int32_t StreamAdapter::close() {
    if (!stream_ || stream_->close())
        return 0;
    return stream_->errorCode();
}

int64_t StreamAdapter::remainingBytes() {
    if (!stream_->isSeekable())
        return -1;
    const int64_t position = tell();
    // Measured by seeking to the end and back; for a stream at 10 of 100 bytes, end is 100 and the
    // answer 90.
    if (position < 0 || seek(0, seekFromEnd) != 0)
        return -1;
    const int64_t end = tell();
    if (seek(position, seekFromBeginning) != 0 || end < position)
        return -1;
    return end - position;
}

size_t StreamAdapter::read(void* buffer, size_t count) {
    if (!stream_)
        return 0;
    endOfStream_ = false;
    if (stream_->read(buffer, count))
        return count;
    // The stream reads all or nothing; fetch what lies before the end.
    const int64_t remaining = remainingBytes();
    endOfStream_ = true;
    // Example: with 90 bytes left and count 100, the 90 are read and 90 returned. When remaining
    // is count or more, the full read failed for another reason and nothing is delivered.
    // endOfStream_ stays set either way.
    if (remaining <= 0 || uint64_t(remaining) >= count || !stream_->read(buffer, size_t(remaining)))
        return 0;
    return size_t(remaining);
}

size_t StreamAdapter::write(const void* buffer, size_t count) {
    endOfStream_ = false;
    return stream_ && stream_->write(buffer, count) ? count : 0;
}

int32_t StreamAdapter::seek(int64_t offset, int32_t origin) {
    if (!stream_)
        return 1;
    endOfStream_ = false;
    if (stream_->has64BitOffsets())
        return stream_->seek64(offset, origin) ? 0 : 1;
    if (offset < INT32_MIN || offset > INT32_MAX)
        return 1;
    return stream_->seek(int32_t(offset), origin) ? 0 : 1;
}

int64_t StreamAdapter::tell() {
    if (!stream_)
        return -1;
    int64_t position64;
    // Through the Stream defaults, a stream without 64-bit offsets answers false here, so the
    // 32-bit tell is tried next.
    if (stream_->tell64(position64))
        return position64;
    int32_t position32;
    if (stream_->tell(position32))
        return position32;
    return -1;
}

ByteStream* StreamAdapter::duplicate() {
    if (!stream_ || !stream_->isDuplicable())
        return nullptr;
    // A stream that was never opened is opened first; if that fails, no duplicate is attempted.
    if (!stream_->hasBeenOpened() && open() != 0)
        return nullptr;
    Stream* copy = stream_->duplicate(orNull(mode_), parameters_);
    if (!copy)
        return nullptr;
    auto* adapter = new (std::nothrow) StreamAdapter(copy, true);
    // Until the adapter exists the copy has no owner, so it is deleted here when the allocation
    // fails.
    if (!adapter)
        delete copy;
    return adapter;
}

} // namespace Quillmark
