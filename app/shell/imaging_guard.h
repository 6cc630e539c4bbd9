#pragma once

namespace raster {

class ImagingLibrary;

// Enters the imaging library for the program's lifetime: the colour system
// is started when it is not yet and counted once more, then the library is
// entered. Leaving undoes both in reverse order, and only while the library
// is still loaded.
class ImagingGuard {
public:
    explicit ImagingGuard(ImagingLibrary& library);
    ~ImagingGuard();
    ImagingGuard(const ImagingGuard&) = delete;
    ImagingGuard& operator=(const ImagingGuard&) = delete;

private:
    ImagingLibrary& library_;
    bool counted_ = false;
};

} // namespace raster
