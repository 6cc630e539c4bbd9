#pragma once

#include "imaging_library.h"

namespace raster {

// The imaging library while the program is built without it: start-up and
// shutdown go through, no module loads, so no image service is offered.
class AbsentImagingLibrary : public ImagingLibrary {
public:
    bool hasColourRepository() override { return colourStarted_; }
    void csInit() override { colourStarted_ = true; }
    int& colourReferenceCount() override { return colourCount_; }
    void pxEnter(unsigned, int, int) override { entered_ = true; }
    PxModuleHandle loadModule(const char*, int) override { return nullptr; }
    void setColourCallback(int (*)()) override {}
    void unloadModule(PxModuleHandle) override {}
    bool hasPxRepository() override { return entered_; }
    void leave() override { entered_ = false; }
    void csExit() override { colourStarted_ = false; }
    bool isLibraryLoaded() override { return true; }

private:
    bool colourStarted_ = false;
    int colourCount_ = 0;
    bool entered_ = false;
};

} // namespace raster
