#pragma once

#include "px_module_exports.h"

#include <memory>
#include <string>

class PxFileAnalyzer;

// One plug-in module opened with dlopen(RTLD_NOW | RTLD_LOCAL). A file
// service's analyzer is made at load and destroyed before dlclose; readers
// and codecs hold a shared reference to the module so that it stays loaded
// while any of them lives.
class PxModule {
public:
    // Null when the file cannot be loaded or answers no known service kind.
    static std::shared_ptr<PxModule> open(const std::string& path);
    ~PxModule();
    PxModule(const PxModule&) = delete;
    PxModule& operator=(const PxModule&) = delete;

    const std::string& path() const { return path_; }
    // Non-null for a file service that made its analyzer.
    PxFileAnalyzer* analyzer() const { return analyzer_; }
    // Non-null for a codec service.
    PxNewCodecInterfaceFn codecFactory() const { return newCodec_; }

private:
    PxModule(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

    std::string path_;
    void* handle_;
    PxFileAnalyzer* analyzer_ = nullptr;
    PxNewCodecInterfaceFn newCodec_ = nullptr;
};
