/*
 * Fakes for the shell tests: each imaging and help call adds one line to the shared call log, so a
 * test can check the order of calls and the state left behind. The imaging fake also sets the
 * repository flags that the header's queries read back. Loaded module names are kept, so a handle
 * can be turned back into its name when it is unloaded.
 */
#include "shell_fakes.h"

#include <cstdint>

namespace raster::testing {

void RecordingImagingLibrary::csInit() {
    log_.push_back("csInit");
    colourRepository = true;
}

void RecordingImagingLibrary::pxEnter(unsigned flags, int reserved, int mode) {
    // The colour reference count is logged on entry, so a test can see whether the colour system
    // was counted before the library was entered.
    log_.push_back("pxEnter " + std::to_string(flags) + " " + std::to_string(reserved) + " " +
                   std::to_string(mode) + " count " + std::to_string(colourCount.load()));
    pxRepository = true;
}

PxModuleHandle RecordingImagingLibrary::loadModule(const char* fileName, int flags) {
    log_.push_back(std::string("loadModule ") + fileName + " " + std::to_string(flags));
    // A named failure is still logged, then gives a null handle. Nothing is stored, so later
    // handles stay in step with modules_.
    if (failing_.count(fileName)) {
        return nullptr;
    }
    modules_.emplace_back(fileName);
    // The handle is the new size, so the first module gets 1 and null stays free to mean failure.
    return reinterpret_cast<PxModuleHandle>(static_cast<std::uintptr_t>(modules_.size()));
}

void RecordingImagingLibrary::setColourCallback(int (*callback)()) {
    // The callback is called at once and its answer is logged, so a test sees what the program's
    // colour callback returns.
    log_.push_back("setColourCallback answers " + std::to_string(callback()));
}

void RecordingImagingLibrary::unloadModule(PxModuleHandle module) {
    const auto index = reinterpret_cast<std::uintptr_t>(module);
    // A handle outside 1 to size, null included, is logged as bad handle instead of being used as
    // an index.
    log_.push_back("unloadModule " +
                   (index >= 1 && index <= modules_.size() ? modules_[index - 1] : "bad handle"));
}

void RecordingImagingLibrary::leave() {
    log_.push_back("leave");
    pxRepository = false;
}

void RecordingImagingLibrary::csExit() {
    log_.push_back("csExit count " + std::to_string(colourCount.load()));
    colourRepository = false;
}

int RecordingHelp::bindHelpFile(std::string_view helpFileName, int flags) {
    log_.push_back("bindHelpFile " + std::string(helpFileName) + " " + std::to_string(flags));
    return 1;
}

void RecordingHelp::showContents(QWidget* owner) {
    log_.push_back("showContents");
    lastOwner = owner;
}

} // namespace raster::testing
