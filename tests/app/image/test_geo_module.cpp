// A georeferencing service for tests, claimed by the name "Correlation":
// the records of an image come from the text file "<image>.testgeo", one
// source a line: "name;originX;originY;pixelsPerUnitX;pixelsPerUnitY;
// rotation" ("nan" and "inf" allowed). The list of sources is the names in
// file order; every record read is noted in "<image>.testgeo.log".

#include "correlation_protocol.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "px_no_throw.h"
#include "px_stream.h"

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    std::array<double, 5> values{}; // origin x, y, pixels per unit x, y, rotation
};

// from_chars leaves the value 0 when the text does not start with a number, so an empty field
// reads as 0, while "nan", "inf" and "-inf" parse to those values.
double number(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Each line is one entry: the name up to the first ';', then five numbers in order. A missing file
// gives an empty list, the "no source at all" case, and an empty line still adds an entry with an
// empty name.
std::vector<Entry> readEntries(const std::string& path) {
    std::vector<Entry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry entry;
        std::getline(fields, entry.name, ';');
        std::string field;
        for (double& value : entry.values) {
            std::getline(fields, field, ';');
            value = number(field);
        }
        entries.push_back(entry);
    }
    return entries;
}

class GeoReader final : public PxFileReader {
public:
    explicit GeoReader(PxStream* stream) : stream_(stream) {}

    int open(int mode) override { return stream_->open(mode); }
    void close() override { stream_->close(); }

    int getAttribute(int id, void* value) override {
        return pxNoThrow([&] { return answer(id, *static_cast<PxAttributeValue*>(value)); }, 0);
    }

private:
    // The source list is given only after the image format has been set. The image path, taken
    // from the slot, decides where the log is appended.
    int answer(int id, PxAttributeValue& slot) {
        switch (id) {
        case CorrelationImageFormat:
            formatSet_ = true;
            return 1;
        case CorrelationImagePath:
            path_ = *static_cast<const std::string*>(slot.pointer);
            return 1;
        case CorrelationSourceList:
            if (!formatSet_)
                return 0;
            // The records are read again from the stream's own path plus ".testgeo" on every
            // request for the list, so entries_ and names_ always match the file as it was at that
            // request.
            entries_ = readEntries(std::string(stream_->path()) + ".testgeo");
            names_.clear();
            for (const Entry& entry : entries_)
                names_.push_back(entry.name);
            // The slot points at the reader's member list, which stays valid only as long as this
            // reader lives.
            slot.pointer = &names_;
            return 1;
        case CorrelationRecordData:
            // The slot holds a const pointer, but the caller's record is filled in place, so the
            // const is cast away.
            return fill(*static_cast<CorrelationRecord*>(const_cast<void*>(slot.pointer)));
        default:
            return 0;
        }
    }

    // The log line is appended before any match is sought, so every requested name is noted even
    // when no entry matches. Among entries with the same name the first wins, and no match returns
    // 0 with the record untouched.
    int fill(CorrelationRecord& record) {
        std::ofstream(path_ + ".testgeo.log", std::ios::app) << record.sourceName << '\n';
        for (const Entry& entry : entries_) {
            if (entry.name != record.sourceName)
                continue;
            record.originX = entry.values[0];
            record.originY = entry.values[1];
            record.pixelsPerUnitX = entry.values[2];
            record.pixelsPerUnitY = entry.values[3];
            record.rotation = entry.values[4];
            return 1;
        }
        return 0;
    }

    PxStream* stream_;
    bool formatSet_ = false;
    std::string path_;
    std::vector<Entry> entries_;
    CorrelationNameList names_;
};

class GeoAnalyzer final : public PxFileAnalyzer {
public:
    // The claim depends on the format name alone; the stream is never read.
    int identify(PxStream*, const char* formatName) override {
        return formatName && std::strcmp(formatName, "Correlation") == 0 ? 2 : 0;
    }
    PxFileReader* createReader(PxStream* stream) override { return pxNewOrNull<GeoReader>(stream); }
    const char* formatName() override { return "Correlation"; }
};

} // namespace

const char* moduleIdentify(int index) {
    return index == 0 ? kPxFileServiceKind : index == 1 ? "Test Georeferencing" : nullptr;
}

PxFileAnalyzer* newPxFileAnalyzer() {
    return pxNewOrNull<GeoAnalyzer>();
}
