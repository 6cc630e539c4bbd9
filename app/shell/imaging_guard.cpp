/*
 * The constructor and destructor pair up through counted_: a reference is dropped only if one was
 * taken, so if csInit leaves no colour repository, the destructor later skips both the decrement
 * and csExit.
 */
#include "imaging_guard.h"

#include "imaging_library.h"

namespace raster {
namespace {

constexpr unsigned kEnterFlags = 0x800000;

} // namespace

ImagingGuard::ImagingGuard(ImagingLibrary& library) : library_(library) {
    if (!library_.hasColourRepository()) {
        library_.csInit();
    }
    if (library_.hasColourRepository()) {
        ++library_.colourReferenceCount();
        counted_ = true;
    }
    library_.pxEnter(kEnterFlags, 0, 1);
}

ImagingGuard::~ImagingGuard() {
    if (!library_.isLibraryLoaded()) {
        return;
    }
    if (library_.hasPxRepository()) {
        library_.leave();
    }
    if (counted_ && library_.hasColourRepository()) {
        // Post-decrement yields the old value, so 1 means this guard held the last reference.
        const int before = library_.colourReferenceCount()--;
        if (before == 1) {
            library_.csExit();
        }
    }
}

} // namespace raster
