/*
 * Forwards each ImagingLibrary call to the library's globals csRep and pxRep and to its free
 * functions. Calls that reach through a repository check it first, and do nothing or return null
 * without it. The exceptions are colourReferenceCount and leave, which need the repository to be
 * set; ImagingGuard checks this before calling them.
 */
#include "px80_imaging_library.h"

#include "px80.h"

namespace raster {

bool Px80ImagingLibrary::hasColourRepository() {
    return ::csRep != nullptr;
}

void Px80ImagingLibrary::csInit() {
    ::csInit();
}

std::atomic<int>& Px80ImagingLibrary::colourReferenceCount() {
    return *::csRep->refCount();
}

void Px80ImagingLibrary::pxEnter(unsigned flags, int reserved, int mode) {
    ::pxEnter(static_cast<int>(flags), reserved, mode);
}

PxModuleHandle Px80ImagingLibrary::loadModule(const char* fileName, int flags) {
    return ::pxRep ? ::pxRep->loadModule(fileName, flags) : nullptr;
}

void Px80ImagingLibrary::setColourCallback(int (*callback)()) {
    if (::csRep)
        ::csRep->setCallback(callback);
}

void Px80ImagingLibrary::unloadModule(PxModuleHandle module) {
    if (::pxRep)
        ::pxRep->unloadModule(static_cast<PxModule*>(module));
}

bool Px80ImagingLibrary::hasPxRepository() {
    return ::pxRep != nullptr;
}

void Px80ImagingLibrary::leave() {
    ::pxRep->leave();
}

void Px80ImagingLibrary::csExit() {
    ::csExit();
}

} // namespace raster
