#pragma once

#include <atomic>

namespace raster {

using PxModuleHandle = void*;

// The imaging library calls that start-up and shutdown make, in the order
// the program makes them.
class ImagingLibrary {
public:
    virtual ~ImagingLibrary() = default;

    virtual bool hasColourRepository() = 0; // csRep is set
    virtual void csInit() = 0;
    virtual std::atomic<int>& colourReferenceCount() = 0; // CsRepository::refCount on csRep
    virtual void pxEnter(unsigned flags, int reserved, int mode) = 0;
    virtual PxModuleHandle loadModule(const char* fileName, int flags) = 0;
    virtual void setColourCallback(int (*callback)()) = 0;
    virtual void unloadModule(PxModuleHandle module) = 0;
    virtual bool hasPxRepository() = 0; // pxRep is set
    virtual void leave() = 0;           // PxRepository::leave on pxRep
    virtual void csExit() = 0;
    // The imaging library itself is still loaded in the process.
    virtual bool isLibraryLoaded() = 0;
};

} // namespace raster
