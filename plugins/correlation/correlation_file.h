#pragma once

#include "clip_boundaries.h"
#include "correlation_protocol.h"
#include "px_file_reader.h"

#include <string>

class PxStream;

namespace correlation {

class CorrelationSource;

// The plug-in's reader for one opened descriptor: it keeps what the client
// said about the image and answers the Correlation codes by dispatching to
// the sources. It never reads pixels.
class CorrelationFile final : public PxFileReader {
public:
    explicit CorrelationFile(PxStream* stream);

    int open(int mode) override;
    void close() override;
    int getAttribute(int id, void* value) override;
    int extra11(int, void*) override { return 1; }
    int setAttribute(int id, const void* value) override;

    // For the sources.
    PxStream* stream() const { return stream_; }
    const std::string& formatName() const { return formatName_; }
    const std::string& imagePath() const { return imagePath_; }
    // The stream's path, from which presence tests and reads find companions.
    std::string streamPath() const;
    // Opens the stream again as it was opened, on the file now at its path
    // (after a write replaced that file); false when it cannot be opened.
    bool reopenStream();
    // The world file found by the presence test or chosen by a write.
    const std::string& worldPath() const { return worldPath_; }
    void setWorldPath(std::string path) { worldPath_ = std::move(path); }
    // The resource file found by the presence test or chosen by a write.
    const std::string& resourcePath() const { return resourcePath_; }
    void setResourcePath(std::string path) { resourcePath_ = std::move(path); }
    // What the TIFF presence test found in the first directory; only set.
    bool geoTiffTagsFound() const { return geoTiffTagsFound_; }
    bool privateDirectoryFound() const { return privateDirectoryFound_; }
    void noteGeoTiffTags() { geoTiffTagsFound_ = true; }
    void notePrivateDirectory() { privateDirectoryFound_ = true; }
    ClipBoundaryStore& clipBoundaries() { return clipBoundaries_; }
    // Whether the record asks for the image's own (unnamed) record.
    bool wantsUnnamedEntry(const CorrelationRecord& record) const;

private:
    int getSourceList(PxAttributeValue& slot);
    int setSourceList(CorrelationNameList& names) const;
    int getRecord(CorrelationRecord& record);
    int setRecord(const CorrelationRecord& record);
    int getEntryNames(CorrelationNameList& names);
    int setTargetFile(std::string& name) const;
    int writeLimited(const CorrelationRecord& record) const;

    PxStream* stream_;
    int mode_ = 0;
    std::string formatName_;
    std::string imagePath_;
    std::string worldPath_;
    std::string resourcePath_;
    int32_t requestedWidth_ = 0;
    int32_t requestedLength_ = 0;
    bool geoTiffTagsFound_ = false;
    bool privateDirectoryFound_ = false;
    ClipBoundaryStore clipBoundaries_;
    CorrelationNameList sources_;
};

} // namespace correlation
