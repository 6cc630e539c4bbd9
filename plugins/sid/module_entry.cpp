// Entry points of the MrSID reader plug-in pxsidrd80.

#include "px_module_exports.h"
#include "px_no_throw.h"
#include "sid_file_analyzer.h"

const char* moduleIdentify(int index) {
    switch (index) {
    case 0:
        return kPxFileServiceKind;
    case 1:
        return "PX Image File Reader";
    default:
        return nullptr;
    }
}

PxFileAnalyzer* newPxFileAnalyzer() {
    return pxNewOrNull<sid::SidFileAnalyzer>();
}
