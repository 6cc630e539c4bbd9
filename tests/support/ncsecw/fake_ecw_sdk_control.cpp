/*
 * Controls the fake decoder from a test by loading it with dlopen and calling its exported control
 * functions by name. Every method looks up its symbol on each call. When the library did not load
 * or the symbol is missing, the counters return -1 and the other calls do nothing. EcwSettings
 * writes a settings file naming a library and points the settings variable at it while the object
 * lives.
 */
#include "fake_ecw_sdk.h"

#include "file_bytes.h"
#include "settings_file.h"

#include <dlfcn.h>
#include <stdlib.h>

namespace {

template <class Fn> Fn lookUp(void* handle, const char* name) {
    // A null handle gives null without calling dlsym.
    return handle ? reinterpret_cast<Fn>(::dlsym(handle, name)) : nullptr;
}

} // namespace

// RTLD_NOW resolves every symbol when the library is opened. A failed open leaves handle_ null, so
// loaded() returns false.
FakeEcwSdk::FakeEcwSdk() : handle_(::dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {}

FakeEcwSdk::~FakeEcwSdk() {
    if (handle_)
        ::dlclose(handle_);
}

std::string FakeEcwSdk::libraryPath() {
    return PW_FAKE_ECW_SDK;
}

int FakeEcwSdk::count(FakeEcwCall call) const {
    auto fn = lookUp<int (*)(int)>(handle_, "fakeEcwCount");
    return fn ? fn(call) : -1;
}

int FakeEcwSdk::openViews() const {
    auto fn = lookUp<int (*)()>(handle_, "fakeEcwOpenViews");
    return fn ? fn() : -1;
}

void FakeEcwSdk::fail(FakeEcwCall call, int nth) const {
    if (auto fn = lookUp<void (*)(int, int)>(handle_, "fakeEcwFail"))
        fn(call, nth);
}

void FakeEcwSdk::reset() const {
    if (auto fn = lookUp<void (*)()>(handle_, "fakeEcwReset"))
        fn();
}

void FakeEcwSdk::setAddressFolder(const std::string& folder) const {
    if (auto fn = lookUp<void (*)(const char*)>(handle_, "fakeEcwSetAddressFolder"))
        fn(folder.c_str());
}

EcwSettings::EcwSettings(const std::string& library) {
    // The file lives in folder_. That folder is destroyed after the destructor body has removed
    // the variable.
    const std::string path = folder_.write("settings.ini", "[Ecw]\nSdkLibrary = " + library + "\n");
    ::setenv(pw::settings::kSettingsFileVariable, path.c_str(), 1);
}

EcwSettings::~EcwSettings() {
    ::unsetenv(pw::settings::kSettingsFileVariable);
}
