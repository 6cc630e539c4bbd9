#pragma once

#include "analyzer_module.h"
#include "fake_ecw_sdk.h"
#include "file_px_stream.h"
#include "loaded_module.h"
#include "ncs_test_container.h"
#include "px80_test_support.h"
#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "temp_folder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The ECW reader module loaded as the imaging layer loads it.
class EcwModule : public AnalyzerModule {
public:
    EcwModule() : AnalyzerModule("pxecwrd80") {}
};

// One reader of the module opened (mode 0) on a file, as the host drives it.
class EcwReaderSession {
public:
    EcwReaderSession(PxFileAnalyzer& analyzer, const std::string& path);
    bool opened() const { return opened_; }
    PxFileReader& reader() { return *reader_; }
    // The integer answer of id; nothing when not answered.
    std::optional<int32_t> integer(int id);
    std::optional<float> real(int id);
    int setWidth(int32_t width);
    // Reads tile index into a fresh tile of bytesPerPixel x 16384 bytes;
    // empty when the reader answers 0.
    std::vector<uint8_t> tile(int index, int bytesPerPixel);

private:
    FilePxStream stream_;
    std::unique_ptr<PxFileReader> reader_;
    bool opened_ = false;
};

// The imaging layer entered with a folder holding links to the given
// product modules.
class ProductModules {
public:
    explicit ProductModules(std::initializer_list<const char*> names);

private:
    TempFolder folder_{"pwecwmodules"};
    std::optional<PxSession> session_;
};

std::string writeContainer(const TempFolder& folder, const std::string& name,
                           const NcsTestImage& image);

// Tile `index` of the image at its own size: pixels beyond the image 0; for
// three or more bands red, green, blue and 0.
std::vector<uint8_t> expectedFullSizeTile(const NcsTestImage& image, int index);
int bytesPerPixelOf(const NcsTestImage& image);
