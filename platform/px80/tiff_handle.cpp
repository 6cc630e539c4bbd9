#include "tiff_handle.h"

#include "px_format.h"

#include <cstdint>
#include <limits>

namespace {

int quietHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // handled: nothing printed
}

struct Options {
    Options() : options(TIFFOpenOptionsAlloc()) {
        const uint64_t budget = pxMemoryBudget();
        const auto limit = static_cast<uint64_t>(std::numeric_limits<tmsize_t>::max());
        TIFFOpenOptionsSetMaxSingleMemAlloc(options,
                                            static_cast<tmsize_t>(budget < limit ? budget : limit));
        TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    }
    ~Options() { TIFFOpenOptionsFree(options); }
    TIFFOpenOptions* options;
};

} // namespace

TiffPtr openTiffQuietly(const char* path, const char* mode) {
    Options options;
    return TiffPtr(TIFFOpenExt(path, mode, options.options));
}

TiffPtr openTiffFdQuietly(int fd, const char* name, const char* mode) {
    Options options;
    return TiffPtr(TIFFFdOpenExt(fd, name, mode, options.options));
}
