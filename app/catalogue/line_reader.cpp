/*
 * Reads a file in fixed chunks and hands each line to a callback. A line split across chunks is
 * collected in pending until its line end arrives. A byte-order mark at the very start is skipped,
 * and a Ctrl-Z ends the text.
 */
#include "line_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace catalogue {

namespace {

// What editors that save UTF-8 may put at the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

bool ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& handle) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    char chunk[16384];
    // The start of a line that continues in the next chunk.
    std::string pending;
    bool atStart = true;
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        // An interrupted read is simply retried; any other read error fails the whole call.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        std::string_view data(chunk, static_cast<size_t>(count));
        // Only the first chunk can start with the mark, and only when the whole mark arrived in
        // that first read.
        if (atStart && data.starts_with(kByteOrderMark))
            data.remove_prefix(kByteOrderMark.size());
        atStart = false;
        const size_t endOfText = data.find('\x1A');
        // substr(0, npos) keeps all of the chunk when there is no Ctrl-Z.
        data = data.substr(0, endOfText);
        size_t start = 0;
        for (size_t end; (end = data.find('\n', start)) != std::string_view::npos;
             start = end + 1) {
            const std::string_view piece = data.substr(start, end - start);
            // A line wholly inside the chunk goes straight to handle without copying.
            if (pending.empty()) {
                if (!handle(WithoutCarriageReturn(piece)))
                    return false;
                continue;
            }
            pending.append(piece);
            // The carriage return is stripped only from the joined line. A CR LF split as "...\r"
            // then "\n" gives pending "...\r", and the next chunk's empty piece completes it.
            if (!handle(WithoutCarriageReturn(pending)))
                return false;
            pending.clear();
        }
        pending.append(data.substr(start));
        // Text after a Ctrl-Z is never read, but the part before it still counts as a last line.
        if (endOfText != std::string_view::npos)
            break;
    }
    // A file that ends with a line end leaves pending empty, so no extra empty line is handed on.
    return pending.empty() || handle(WithoutCarriageReturn(pending));
}

} // namespace catalogue
