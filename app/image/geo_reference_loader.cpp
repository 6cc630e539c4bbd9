/*
 * Gathers one image's georeferencing from the plug-in. Open keeps the image's format name and size
 * from an ordinary read descriptor, then opens the Correlation descriptor and passes it the format
 * name and path. ReadRecord fills the record for one named source from what Open stored, so Open
 * must come first, and the getters answer only after a read succeeded.
 */
#include "geo_reference_loader.h"

#include "image_file_open.h"

namespace {

// Asks the plug-in with a pointer in the slot; the slot comes back in slot.
bool askPointer(const PxFileDesc& descriptor, int id, PxAttributeValue& slot) {
    // Only a return of 1 counts as success.
    return descriptor.getAttribute(id, &slot) == 1;
}

} // namespace

CGeoReferenceLoader::CGeoReferenceLoader() = default;

CGeoReferenceLoader::~CGeoReferenceLoader() = default;

bool CGeoReferenceLoader::Open(const std::string& path, const CorrelationNameList*& sources) {
    imagePath_ = path;
    {
        const PxFileDesc image = OpenImageForReading(path);
        imageFormat_ = image.formatName();
        const PxSize size = image.size();
        imageWidth_ = size.width;
        imageHeight_ = size.height;
    }
    correlation_ = PxFileDesc(path.c_str(), "Correlation", 0);
    if (!correlation_.isValid())
        return false;
    PxAttributeValue format = correlationSlot(imageFormat_.c_str());
    if (!askPointer(correlation_, CorrelationImageFormat, format))
        return false;
    PxAttributeValue list = correlationSlot(nullptr);
    // A list slot left null counts as failure, so sources is never set to null.
    if (!askPointer(correlation_, CorrelationSourceList, list) || !list.pointer)
        return false;
    PxAttributeValue imagePath = correlationSlot(&imagePath_);
    if (!askPointer(correlation_, CorrelationImagePath, imagePath))
        return false;
    sources = static_cast<const CorrelationNameList*>(list.pointer);
    return true;
}

bool CGeoReferenceLoader::ReadRecord(const std::string& sourceName) {
    record_.sourceName = sourceName;
    record_.entryName = imagePath_;
    record_.width = uint32_t(imageWidth_);
    record_.height = uint32_t(imageHeight_);
    PxAttributeValue slot = correlationSlot(&record_);
    if (!askPointer(correlation_, CorrelationRecordData, slot))
        return false;
    // A failed call leaves loaded_ as it was, though the record's names and size are already
    // overwritten.
    loaded_ = true;
    return true;
}

bool CGeoReferenceLoader::GetSize(int32_t& width, int32_t& height) const {
    if (!loaded_)
        return false;
    // The size comes from Open's descriptor, not from the record.
    width = imageWidth_;
    height = imageHeight_;
    return true;
}

bool CGeoReferenceLoader::GetOrigin(double& x, double& y) const {
    if (!loaded_)
        return false;
    x = record_.originX;
    y = record_.originY;
    return true;
}

bool CGeoReferenceLoader::GetPixelsPerUnit(double& x, double& y) const {
    if (!loaded_)
        return false;
    x = record_.pixelsPerUnitX;
    y = record_.pixelsPerUnitY;
    return true;
}

bool CGeoReferenceLoader::GetRotation(double& degrees) const {
    if (!loaded_)
        return false;
    degrees = record_.rotation;
    return true;
}

bool CGeoReferenceLoader::GetFormatName(std::string& name) const {
    if (!loaded_ || imageFormat_.empty())
        return false;
    name = imageFormat_;
    return true;
}
