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
#include "reader_session.h"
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
using EcwReaderSession = ReaderSession;

std::string writeContainer(const TempFolder& folder, const std::string& name,
                           const NcsTestImage& image);

// Tile `index` of the image at its own size: pixels beyond the image 0; for
// three or more bands red, green, blue and 0.
std::vector<uint8_t> expectedFullSizeTile(const NcsTestImage& image, int index);
int bytesPerPixelOf(const NcsTestImage& image);
