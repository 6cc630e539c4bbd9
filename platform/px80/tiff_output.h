#pragma once

#include "px_lock.h"
#include "pxf.h"

#include <memory>
#include <string>

namespace pw {
class FileCommit;
class SafeFileWriter;
} // namespace pw

// A TIFF file to be written: plain strips or tiles, uncompressed,
// PackBits or CCITT G4 (one-bit data only). Until write() succeeds only a
// temporary file in the target's folder exists; a failed write, or an
// output dropped unwritten, leaves the target as it was.
class TiffOutput {
public:
    explicit TiffOutput(const std::string& path);
    ~TiffOutput();

    // False when the temporary file could not be made.
    bool valid() const;
    // "UNCOMPRESSED", "MACPAINT PACKBITS", "CCITT G4 2D"; 0 for others.
    int setEncoding(const char* name);
    const char* encodingName() const;
    // Orientation (0 is taken as 1), TileWidth and TileLength (0 for strips,
    // else a multiple of 16), pxOutputCommit.
    int setAttribute(int id, const void* value);
    int getAttribute(int id, void* value) const;
    // Writes every pixel of the filter, pulling it in bands of 128 rows (a
    // tile's length for tiles; fewer for strips of rows too wide for a band
    // buffer), and replaces the target. Leaves the lock before the final
    // flush. One write per output; 0 on any failure, an allocation failure
    // under a filter or a module included.
    int write(const Pxf& filter, CsLock& lock);

private:
    int writeTo(pw::SafeFileWriter& file, PxfRep& source, CsLock& lock) const;

    std::unique_ptr<pw::SafeFileWriter> file_;
    int compression_;
    int orientation_ = 1;
    int tileWidth_ = 0, tileLength_ = 0;
    pw::FileCommit* commit_ = nullptr;
};
