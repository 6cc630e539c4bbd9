/*
 * Loads a plug-in shared object and asks its moduleIdentify entry for a service kind. It then
 * keeps either the file analyzer the module makes or its codec factory. The destructor deletes the
 * analyzer before dlclose, so the analyzer's code is still mapped while it is destroyed.
 */
#include "px_module.h"

#include "px_file_analyzer.h"

#include <cstring>
#include <dlfcn.h>

std::shared_ptr<PxModule> PxModule::open(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    std::shared_ptr<PxModule> module(new PxModule(path, handle));
    auto identify = reinterpret_cast<PxModuleIdentifyFn>(::dlsym(handle, "moduleIdentify"));
    const char* kind = identify ? identify(0) : nullptr;
    if (kind && std::strcmp(kind, kPxFileServiceKind) == 0) {
        auto factory = reinterpret_cast<PxNewFileAnalyzerFn>(::dlsym(handle, "newPxFileAnalyzer"));
        module->analyzer_ = factory ? factory() : nullptr;
        // A file service that makes no analyzer is refused; returning drops the only reference, so
        // the destructor unloads the library.
        if (!module->analyzer_)
            return nullptr;
    } else if (kind && std::strcmp(kind, kPxCodecServiceKind) == 0) {
        module->newCodec_ =
            reinterpret_cast<PxNewCodecInterfaceFn>(::dlsym(handle, "newPxCodecInterface"));
        if (!module->newCodec_)
            return nullptr;
    } else {
        return nullptr;
    }
    return module;
}

PxModule::~PxModule() {
    delete analyzer_;
    ::dlclose(handle_);
}
