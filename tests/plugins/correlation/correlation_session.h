#pragma once

#include "analyzer_module.h"
#include "correlation_protocol.h"
#include "file_px_stream.h"
#include "loaded_module.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "temp_folder.h"

#include <memory>
#include <string>

// The plug-in loaded as the imaging library loads it, and one descriptor
// opened on an image with the format name "Correlation".
class CorrelationModule : public AnalyzerModule {
public:
    CorrelationModule() : AnalyzerModule("qvcorrw") {}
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
    // Lists the sources, then reads the record's source; listedAlone, when
    // given, tells whether that source was the only one listed.
    int listThenRead(CorrelationRecord& record, bool* listedAlone);
    // The entry names of a source (the list handed over holds its name);
    // result, when given, gets the answer.
    CorrelationNameList entryNames(const std::string& source, int* result);
    int write(const CorrelationRecord& record) { return set(CorrelationRecordData, &record); }

private:
    FilePxStream stream_;
    std::unique_ptr<PxFileReader> reader_;
    bool opened_ = false;
};

// A session on the image with its format (unless null) and path set, as the
// host starts every use; expects each of these steps to succeed.
std::unique_ptr<CorrelationSession> preparedSession(PxFileAnalyzer& analyzer,
                                                    const std::string& image, const char* format,
                                                    int mode = 0);

// What a caller asks of a source for an image of width x height pixels.
CorrelationRecord recordRequest(const std::string& source, uint32_t width, uint32_t height,
                                const std::string& entry = {});
