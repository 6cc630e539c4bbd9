#pragma once

#include "pxf.h"

#include <cstdint>
#include <string>

// The pixels and facts of one opened file, behind a read descriptor.
class ImageSource : public PxfRep {
public:
    ImageSource() : PxfRep(PxFormat{}) {}

    // Never null.
    virtual const char* formatName() const = 0;
    virtual const char* encodingName() const = 0;
    // The attributes this file answers; 1 when answered.
    virtual int getAttribute(int id, void* value) = 0;
    virtual int setAttribute(int, const void*) { return 0; }
    // False for a file service that carries no pixels.
    virtual bool hasPixels() const { return format_.plausible(); }
};

// Writes a 32-bit answer into an attribute slot.
void putIntegerAttribute(void* value, int32_t answer);
void putPointerAttribute(void* value, const void* answer);

// Answers ImageWidth, ImageLength, BitsPerSample, SamplesPerPixel and
// ExtraSamples from a layout; 0 for any other id.
int answerLayoutAttribute(const PxFormat& format, int id, void* value);

// The size of the file at path; 0 when it cannot be found.
uint64_t fileSizeOf(const std::string& path);
