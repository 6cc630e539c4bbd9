// Entry points of the ECW reader plug-in pxecwrd80.

#include "ecw_file_analyzer.h"
#include "px_module_exports.h"
#include "px_no_throw.h"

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
    return pxNewOrNull<ecw::EcwFileAnalyzer>();
}
