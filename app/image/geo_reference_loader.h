#pragma once

#include "correlation_protocol.h"
#include "px80.h"

#include <cstdint>
#include <string>

// Talks to the georeferencing plug-in about one image: opens the image with
// the pseudo-format "Correlation", lists the sources present and reads the
// record of one of them.
class CGeoReferenceLoader {
public:
    CGeoReferenceLoader();
    ~CGeoReferenceLoader();
    CGeoReferenceLoader(const CGeoReferenceLoader&) = delete;
    CGeoReferenceLoader& operator=(const CGeoReferenceLoader&) = delete;

    // Notes the image's format name and size, opens the plug-in's
    // descriptor and hands it the format name and path. On success sources
    // points to the plug-in's own list of the sources present; it stays
    // valid while the loader lives and is never freed by the caller.
    bool Open(const std::string& path, const CorrelationNameList*& sources);

    // Reads the image's own record from the named source.
    bool ReadRecord(const std::string& sourceName);

    // Each answers false and leaves its outputs alone until a record was
    // read; GetFormatName also when the library named no format.
    bool GetSize(int32_t& width, int32_t& height) const;
    bool GetOrigin(double& x, double& y) const;
    bool GetPixelsPerUnit(double& x, double& y) const;
    bool GetRotation(double& degrees) const;
    bool GetFormatName(std::string& name) const;

private:
    bool loaded_ = false;
    CorrelationRecord record_;
    PxFileDesc correlation_;
    std::string imagePath_;
    std::string imageFormat_;
    int32_t imageWidth_ = 0;
    int32_t imageHeight_ = 0;
};
