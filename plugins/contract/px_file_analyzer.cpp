/*
 * Default answers for the optional PxFileAnalyzer operations: no reader or writer, null names and
 * extension list, and 0 from every attribute and extra call. A plug-in therefore needs to define
 * only identify, formatName and what its format supports.
 */
#include "px_file_analyzer.h"

PxFileAnalyzer::~PxFileAnalyzer() = default;
PxFileReader* PxFileAnalyzer::createReader(PxStream*) {
    return nullptr;
}
PxFileReader* PxFileAnalyzer::createWriter(PxStream*) {
    return nullptr;
}
const char* PxFileAnalyzer::vendorName() {
    return nullptr;
}
const char* PxFileAnalyzer::description() {
    return nullptr;
}
const char* const* PxFileAnalyzer::extensions() {
    return nullptr;
}
const char* PxFileAnalyzer::legalNotice() {
    return nullptr;
}
int PxFileAnalyzer::getAttribute(int, void*) {
    return 0;
}
int PxFileAnalyzer::extra10(int, void*) {
    return 0;
}
int PxFileAnalyzer::extra11(int, void*) {
    return 0;
}
int PxFileAnalyzer::extra12(int) {
    return 0;
}
int PxFileAnalyzer::extra13(int) {
    return 0;
}
