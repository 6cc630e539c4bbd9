#pragma once

#include <cstdint>
#include <memory>
#include <tiffio.h>

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// What libtiff reported on a handle that means its pixels are not what the
// file holds: every error, and the warnings of decoders that go on past
// damaged data (CCITT rows of the wrong length, PackBits runs cut short,
// corrupt JPEG data), which fill the rest of a row with made-up pixels.
// Other warnings do not count.
struct TiffDamage {
    uint64_t reports = 0;
};

// libtiff handles that report nothing on stderr (their failures come back
// as results) and allocate no single buffer beyond the memory budget. With
// damage, what libtiff reports on the handle is counted there; it must
// outlive the handle.
TiffPtr openTiffQuietly(const char* path, const char* mode, TiffDamage* damage = nullptr);
// Takes over fd when it succeeds (TIFFClose closes it); on failure the
// caller still owns fd.
TiffPtr openTiffFdQuietly(int fd, const char* name, const char* mode);
