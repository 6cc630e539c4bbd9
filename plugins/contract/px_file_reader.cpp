/*
 * Default answers for PxFileReader. beginAccess succeeds with 1 and endAccess does nothing.
 * readTile, the attribute calls and the extras answer 0, the failure or not-answered result, and
 * extra15 answers a value-initialized PxSize.
 */
#include "px_file_reader.h"

PxFileReader::~PxFileReader() = default;
int PxFileReader::beginAccess() {
    return 1;
}
void PxFileReader::endAccess() {}
int PxFileReader::extra5() {
    return 0;
}
int PxFileReader::extra6() {
    return 0;
}
int PxFileReader::extra7(int) {
    return 0;
}
int PxFileReader::extra8(int, void*) {
    return 0;
}
int PxFileReader::readTile(int, void*) {
    return 0;
}
int PxFileReader::getAttribute(int, void*) {
    return 0;
}
int PxFileReader::extra11(int, void*) {
    return 0;
}
int PxFileReader::extra12(int, int, int) {
    return 0;
}
int PxFileReader::setAttribute(int, const void*) {
    return 0;
}
int PxFileReader::extra14(int) {
    return 0;
}
PxSize PxFileReader::extra15() {
    return PxSize{};
}
