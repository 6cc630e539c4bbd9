#pragma once

#include <memory>
#include <tiffio.h>

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// libtiff handles that report nothing on stderr (their failures come back
// as results) and allocate no single buffer beyond the memory budget.
TiffPtr openTiffQuietly(const char* path, const char* mode);
// Takes over fd when it succeeds (TIFFClose closes it); on failure the
// caller still owns fd.
TiffPtr openTiffFdQuietly(int fd, const char* name, const char* mode);
