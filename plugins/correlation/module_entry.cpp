// Entry points of the georeferencing plug-in qvcorrw.

#include "correlation_analyzer.h"
#include "correlation_texts.h"
#include "px_module_exports.h"
#include "px_no_throw.h"

const char* moduleIdentify(int index) {
    switch (index) {
    case 0:
        return kPxFileServiceKind;
    case 1:
        return "PX Image File Reader/Writer";
    default:
        return nullptr;
    }
}

PxFileAnalyzer* newPxFileAnalyzer() {
    return pxNewOrNull<correlation::CorrelationAnalyzer>();
}

// The texts are read once, when the module is loaded.
__attribute__((constructor)) static void loadTexts() {
    pxNoThrow(
        [] {
            correlation::CorrelationTexts::installed();
            return 0;
        },
        0);
}
