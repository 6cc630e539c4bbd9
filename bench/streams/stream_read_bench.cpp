// Sequential reads of a cached file through the library's streams, beside a
// raw pread loop and the C runtime's buffered file (FileStream) on the same
// file in the same run. "Adapter/File" and "SubStream/File" run over a
// FileStream, the others over a LargeFileStream.
//
//   stream_read_bench [MiB]     (default 1024)
//
// The file is made in the temporary folder, read once to bring it into the
// page cache, and removed at the end. 16-byte reads cover at most the first
// 8 MiB, to keep the run short. The readers take turns; medians of five
// runs.

#include "qm_SubStream.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "qm_streamAdapter.h"
#include "taking_turns.h"
#include "temp_folder.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Quillmark;

namespace {

constexpr uint64_t mebibyte = 1 << 20;
constexpr int kRuns = 5;

// Reads `span` bytes in chunks into buffer, answers a checksum; 0 chunks
// read short are an error.
using Reader = std::function<uint64_t(uint8_t* buffer, size_t chunk, uint64_t span)>;

uint64_t sample(const uint8_t* buffer, size_t chunk) {
    return buffer[0] + buffer[chunk - 1];
}

bool makeFile(const std::string& path, uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<uint8_t> block(mebibyte);
    bool ok = true;
    for (uint64_t done = 0; ok && done < size; done += block.size()) {
        for (size_t i = 0; i < block.size(); i += 4096)
            block[i] = uint8_t(done / mebibyte + i);
        ok = ::write(fd, block.data(), block.size()) == ssize_t(block.size());
    }
    return ::close(fd) == 0 && ok;
}

uint64_t readWithPread(const std::string& path, uint8_t* buffer, size_t chunk, uint64_t span) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t sum = 0;
    for (uint64_t at = 0; at < span; at += chunk) {
        if (::pread(fd, buffer, chunk, off_t(at)) != ssize_t(chunk)) {
            std::fprintf(stderr, "pread failed\n");
            std::exit(1);
        }
        sum += sample(buffer, chunk);
    }
    ::close(fd);
    return sum;
}

uint64_t readStream(Stream& stream, uint8_t* buffer, size_t chunk, uint64_t span) {
    uint64_t sum = 0;
    for (uint64_t at = 0; at < span; at += chunk) {
        if (!stream.read(buffer, chunk)) {
            std::fprintf(stderr, "stream read failed\n");
            std::exit(1);
        }
        sum += sample(buffer, chunk);
    }
    return sum;
}

uint64_t readByteStream(ByteStream& stream, uint8_t* buffer, size_t chunk, uint64_t span) {
    uint64_t sum = 0;
    for (uint64_t at = 0; at < span; at += chunk) {
        if (stream.read(buffer, chunk) != chunk) {
            std::fprintf(stderr, "byte stream read failed\n");
            std::exit(1);
        }
        sum += sample(buffer, chunk);
    }
    return sum;
}

// Best of three runs, in seconds.
} // namespace

int main(int argc, char** argv) {
    uint64_t mib = 1024;
    if (argc > 1) {
        const char* end = argv[1] + std::strlen(argv[1]);
        if (std::from_chars(argv[1], end, mib).ptr != end || mib == 0) {
            std::fprintf(stderr, "usage: %s [MiB]\n", argv[0]);
            return 2;
        }
    }
    const uint64_t size = mib * mebibyte;
    const TempFolder folder("streambench");
    const std::string path = folder.path("data.bin");
    const FileSpecification file(path.c_str());
    std::vector<uint8_t> buffer(65536);
    int status = 0;
    if (!makeFile(path, size)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        status = 1;
    } else {
        readWithPread(path, buffer.data(), 65536, size); // into the page cache

        const std::vector<std::pair<const char*, Reader>> readers = {
            {"pread",
             [&](uint8_t* b, size_t c, uint64_t s) { return readWithPread(path, b, c, s); }},
            {"FileStream",
             [&](uint8_t* b, size_t c, uint64_t s) {
                 FileStream stream(file, "rb");
                 return readStream(stream, b, c, s);
             }},
            {"LargeFileStream",
             [&](uint8_t* b, size_t c, uint64_t s) {
                 LargeFileStream stream(file, "rb");
                 return readStream(stream, b, c, s);
             }},
            {"StreamAdapter",
             [&](uint8_t* b, size_t c, uint64_t s) {
                 StreamAdapter adapter(new LargeFileStream(file, "rb"), true);
                 return readByteStream(adapter, b, c, s);
             }},
            {"SubStream",
             [&](uint8_t* b, size_t c, uint64_t s) {
                 LargeFileStream parent(file, "rb");
                 SubStream window(&parent, 0, int64_t(size));
                 return readStream(window, b, c, s);
             }},
            {"Adapter/File",
             [&](uint8_t* b, size_t c, uint64_t s) {
                 StreamAdapter adapter(new FileStream(file, "rb"), true);
                 return readByteStream(adapter, b, c, s);
             }},
            {"SubStream/File",
             [&](uint8_t* b, size_t c, uint64_t s) {
                 FileStream parent(file, "rb");
                 SubStream window(&parent, 0, int64_t(size));
                 return readStream(window, b, c, s);
             }},
        };
        // Times relative to pread and to FileStream, whose C runtime file
        // buffers its reads: small reads through the other streams should
        // take at most twice as long as through it. Medians of runs taking
        // turns; both columns are time ours / peer.
        std::printf("%-16s %8s %10s %10s %8s %12s\n", "reader", "chunk", "MiB", "MiB/s", "x pread",
                    "x FileStream");
        for (const size_t chunk : {size_t(16), size_t(4096), size_t(65536)}) {
            const uint64_t span = chunk == 16 ? std::min<uint64_t>(size, 8 * mebibyte) : size;
            // The readers take turns, medians of kRuns each.
            std::vector<uint64_t> checksums(readers.size());
            std::vector<std::function<void()>> sides;
            for (size_t i = 0; i < readers.size(); ++i)
                sides.push_back(
                    [&, i] { checksums[i] = readers[i].second(buffer.data(), chunk, span); });
            const std::vector<double> times = pwbench::medianSecondsTakingTurns(sides, kRuns);
            for (size_t i = 1; i < readers.size(); ++i)
                if (checksums[i] != checksums[0]) {
                    std::fprintf(stderr, "%s read different bytes\n", readers[i].first);
                    status = 1;
                }
            for (size_t i = 0; i < readers.size(); ++i)
                std::printf("%-16s %8zu %10llu %10.0f %8.2f %12.2f\n", readers[i].first, chunk,
                            (unsigned long long)(span / mebibyte),
                            double(span) / mebibyte / times[i], times[i] / times[0],
                            times[i] / times[1]);
        }
    }
    return status;
}
