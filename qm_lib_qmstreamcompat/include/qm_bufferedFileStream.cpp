/*
 * A BufferedFileStream lives in a byte vector. open parses the mode, optionally loads the whole
 * file through a descriptor, and only then takes over its state. Reads, seeks and writes act on
 * memory alone; length_ marks the data's end, while the vector's size is only capacity. flush
 * writes length_ bytes back through pw::writeFileSafely. close flushes and then frees, and the
 * destructor closes, so a writable stream with a path is saved when it goes away.
 */
#include "qm_bufferedFileStream.h"

#include "qm_fileDescriptor.h"
#include "safe_file_writer.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace Quillmark {

namespace {

// The starting capacity lets early writes avoid reallocating; loadFile grows past it for a larger
// file.
constexpr size_t initialCapacity = 4096;

struct ModeFlags {
    bool valid = false;
    bool readable = false;
    bool writable = false;
    bool loads = false;
};

// Modes are matched by substring. "rb" reads and loads; "r+b" also writes; "wb" only writes and
// starts empty; "w+b" reads and writes from empty; "wrb" is refused. A null mode is invalid.
ModeFlags parseMode(const char* mode) {
    ModeFlags flags;
    if (!mode)
        return flags;
    const std::string m(mode);
    const auto has = [&](const char* part) { return m.find(part) != std::string::npos; };
    if (has("a") || has("t") || has("c") || has("n") || (has("w") && has("r")) || !has("b"))
        return flags;
    flags.valid = true;
    flags.writable = has("w") || has("r+");
    flags.readable = has("r") || has("w+");
    flags.loads = has("r");
    return flags;
}

// The whole regular file at path, or nothing.
bool loadFile(const char* path, std::vector<uint8_t>& buffer, uint64_t& length) {
    // The buffer grows to the larger of the file size and double its capacity. A 10000-byte file
    // with 4096 bytes of capacity gives max(10000, 8192) = 10000.
    const int fd = openFileDescriptor(path, O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = false;
    const int64_t size = fileSizeOf(fd);
    if (size >= 0) {
        try {
            if (uint64_t(size) > buffer.size())
                buffer.resize(std::max<uint64_t>(uint64_t(size), 2 * uint64_t(buffer.size())));
            bool failed = false;
            ok = readAt(fd, buffer.data(), size_t(size), 0, failed) == uint64_t(size);
            length = uint64_t(size);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

BufferedFileStream::~BufferedFileStream() {
    close();
}

bool BufferedFileStream::open(const char* path, const char* mode, const void*) {
    const ModeFlags flags = parseMode(mode);
    // Closing first saves and frees any file held. If that save fails, open answers false with the
    // stream already closed.
    if (!flags.valid || !close())
        return false;
    std::vector<uint8_t> buffer;
    uint64_t length = 0;
    try {
        buffer.resize(initialCapacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool hasPath = path && *path;
    // The file is loaded into locals, so a failed load changes no member. A mode with "r" but no
    // path just starts empty.
    if (hasPath && flags.loads && !loadFile(path, buffer, length))
        return false;
    buffer_ = std::move(buffer);
    length_ = length;
    position_ = 0;
    readable_ = flags.readable;
    writable_ = flags.writable;
    path_ = hasPath ? std::optional<std::string>(path) : std::nullopt;
    held_ = true;
    return true;
}

bool BufferedFileStream::close() {
    if (!held_)
        return true;
    // Saving comes before freeing, and the state is cleared whether or not the save succeeded.
    const bool saved = flush();
    buffer_ = {};
    length_ = 0;
    position_ = 0;
    readable_ = writable_ = false;
    path_.reset();
    held_ = false;
    return saved;
}

bool BufferedFileStream::flush() {
    if (!held_)
        return false;
    // A memory-only or read-only stream has nothing to save, so this answers true.
    if (!path_ || !writable_)
        return true;
    return pw::writeFileSafely(
        *path_, std::string_view(reinterpret_cast<const char*>(buffer_.data()), size_t(length_)));
}

bool BufferedFileStream::seek(int32_t offset, int32_t origin) {
    if (!held_)
        return false;
    int64_t base;
    switch (origin) {
    case seekFromBeginning:
        base = 0;
        break;
    case seekFromCurrent:
        base = int64_t(position_);
        break;
    case seekFromEnd:
        base = int64_t(length_);
        break;
    default:
        return false;
    }
    // With a length of 100: seeking -10 from the end gives 90, and seeking 1 from the end gives
    // 101 and is refused. A position therefore never passes length_, so writes can only extend the
    // data at its end.
    const int64_t target = base + offset;
    if (target < 0 || uint64_t(target) > length_)
        return false;
    position_ = uint64_t(target);
    return true;
}

bool BufferedFileStream::tell(int32_t& position) {
    // A position above INT32_MAX cannot be told, though reads there still work.
    if (!held_ || position_ > INT32_MAX)
        return false;
    position = int32_t(position_);
    return true;
}

bool BufferedFileStream::read(void* buffer, size_t count) {
    // length_ - position_ cannot underflow, because seek and write keep the position within the
    // data.
    if (!held_ || !readable_ || count > length_ - position_)
        return false;
    std::memcpy(buffer, buffer_.data() + position_, count);
    position_ += count;
    return true;
}

bool BufferedFileStream::grow(size_t count) {
    // With a size of 4096, position 4000 and count 200, the buffer grows to max(4200, 8192) =
    // 8192. Doubling keeps a series of small writes from reallocating each time.
    if (count > buffer_.size() - position_) {
        try {
            buffer_.resize(std::max<uint64_t>(position_ + count, 2 * uint64_t(buffer_.size())));
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

bool BufferedFileStream::write(const void* buffer, size_t count) {
    if (!held_ || !writable_ || !grow(count))
        return false;
    std::memcpy(buffer_.data() + position_, buffer, count);
    position_ += count;
    // Overwriting inside the data leaves length_ as it was; writing past it extends it.
    length_ = std::max(length_, position_);
    return true;
}

} // namespace Quillmark
