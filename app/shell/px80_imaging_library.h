#pragma once

#include "imaging_library.h"

namespace raster {

// Start-up and shutdown over the imaging library the program links.
class Px80ImagingLibrary final : public ImagingLibrary {
public:
    bool hasColourRepository() override;
    void csInit() override;
    std::atomic<int>& colourReferenceCount() override;
    void pxEnter(unsigned flags, int reserved, int mode) override;
    PxModuleHandle loadModule(const char* fileName, int flags) override;
    void setColourCallback(int (*callback)()) override;
    void unloadModule(PxModuleHandle module) override;
    bool hasPxRepository() override;
    void leave() override;
    void csExit() override;
    // The library is linked into the program, so it stays loaded to the end.
    bool isLibraryLoaded() override { return true; }
};

} // namespace raster
