/*
 * Helpers shared by the sources: they write answers into attribute slots, answer the layout
 * attributes from a PxFormat and read a file's size.
 */
#include "image_source.h"

#include "px_attributes.h"

#include <sys/stat.h>

void putIntegerAttribute(void* value, int32_t answer) {
    static_cast<PxAttributeValue*>(value)->integer = answer;
}

void putPointerAttribute(void* value, const void* answer) {
    static_cast<PxAttributeValue*>(value)->pointer = answer;
}

int answerLayoutAttribute(const PxFormat& format, int id, void* value) {
    switch (id) {
    case ImageWidth:
        putIntegerAttribute(value, format.size.width);
        return 1;
    case ImageLength:
        putIntegerAttribute(value, format.size.height);
        return 1;
    // Pixel type code 1 is reported as one bit and one sample per pixel; every other type as 8
    // bits with samples() samples.
    case BitsPerSample:
        putIntegerAttribute(value, format.pixelType.code() == 1 ? 1 : 8);
        return 1;
    case SamplesPerPixel:
        putIntegerAttribute(value, format.pixelType.code() == 1 ? 1 : format.samples());
        return 1;
    case ExtraSamples:
        if (format.pixelType.code() != 4)
            return 0;
        putIntegerAttribute(value, 1);
        return 1;
    default:
        return 0;
    }
}

uint64_t fileSizeOf(const std::string& path) {
    struct stat st {};
    // A missing file and an empty file both give 0.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}
