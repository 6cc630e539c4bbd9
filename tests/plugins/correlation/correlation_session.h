#pragma once

#include "correlation_protocol.h"
#include "file_px_stream.h"
#include "loaded_module.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"

#include <filesystem>
#include <memory>
#include <string>

// The plug-in loaded as the imaging library loads it, and one descriptor
// opened on an image with the format name "Correlation".
class CorrelationModule {
public:
    CorrelationModule();
    bool ready() const { return analyzer_ != nullptr; }
    const std::string& error() const { return module_.error(); }
    PxFileAnalyzer& analyzer() { return *analyzer_; }
    PxModuleIdentifyFn identify() const { return identify_; }

private:
    LoadedModule module_;
    PxModuleIdentifyFn identify_ = nullptr;
    std::unique_ptr<PxFileAnalyzer> analyzer_;
};

class CorrelationSession {
public:
    CorrelationSession(PxFileAnalyzer& analyzer, const std::string& imagePath, int mode = 0);
    bool opened() const { return opened_; }
    PxFileReader& reader() { return *reader_; }

    int get(int id, const void* pointer);
    int set(int id, const void* pointer);
    int setFormat(const char* format) { return set(CorrelationImageFormat, format); }
    int setPath(const std::string& path) { return set(CorrelationImagePath, &path); }
    // Gets the source list and answers a copy of it (empty when refused).
    CorrelationNameList sources();
    int read(CorrelationRecord& record) { return get(CorrelationRecordData, &record); }
    int write(const CorrelationRecord& record) { return set(CorrelationRecordData, &record); }

private:
    FilePxStream stream_;
    std::unique_ptr<PxFileReader> reader_;
    bool opened_ = false;
};

// A fresh folder under the temporary folder, removed at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    const std::filesystem::path& folder() const { return folder_; }
    size_t entries() const;

private:
    std::filesystem::path folder_;
};
