#pragma once

#include "loaded_module.h"
#include "px_file_analyzer.h"
#include "px_module_exports.h"

#include <memory>
#include <string>

// A product file-service module loaded as the host loads it, with its
// identify entry point and one analyzer of its own.
class AnalyzerModule {
public:
    explicit AnalyzerModule(const std::string& name);
    bool ready() const { return analyzer_ != nullptr; }
    const std::string& error() const { return module_.error(); }
    PxFileAnalyzer& analyzer() { return *analyzer_; }
    PxModuleIdentifyFn identify() const { return identify_; }

private:
    LoadedModule module_;
    PxModuleIdentifyFn identify_ = nullptr;
    std::unique_ptr<PxFileAnalyzer> analyzer_;
};
