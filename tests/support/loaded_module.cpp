/*
 * Wraps dlopen and dlsym, keeping the loader's message when opening fails and closing the handle
 * on destruction.
 */
#include "loaded_module.h"

#include <dlfcn.h>

LoadedModule::LoadedModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        // dlerror can answer null, so a fixed message keeps error() non-empty after a failure.
        error_ = message ? message : "dlopen failed";
    }
}

LoadedModule::~LoadedModule() {
    if (handle_)
        dlclose(handle_);
}

void* LoadedModule::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::string testModulePath(const std::string& name) {
    return std::string(PW_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

std::string productModulePath(const std::string& name) {
    return std::string(PW_PLUGIN_DIR) + "/" + name + ".so";
}
