// The georeferencing plug-in through its entry points, as the imaging
// library drives it: an image and its companion files in a scratch folder,
// the image on a file stream (writes replace the files they change), every
// source listed, read, named and written.

#include "correlation_input.h"
#include "correlation_protocol.h"
#include "fuzz_parts.h"
#include "file_px_stream.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "scratch_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace correlation_fuzz;

// A function-local static, so every input reuses one folder and the same file names in it.
const pwfuzz::ScratchFolder& scratch() {
    static const pwfuzz::ScratchFolder folder;
    return folder;
}

// Holds only a reference, so copies share the one reader. get passes a mutable slot and set a
// const one; both return the reader's int result unchanged.
struct Session {
    PxFileReader& reader;
    int get(int id, const void* pointer) {
        PxAttributeValue slot = correlationSlot(pointer);
        return reader.getAttribute(id, &slot);
    }
    int set(int id, const void* pointer) {
        const PxAttributeValue slot = correlationSlot(pointer);
        return reader.setAttribute(id, &slot);
    }
    // The names of a source's named records; nothing when it cannot say.
    std::optional<CorrelationNameList> names(const std::string& source) {
        // The list starts with the source name as its one element and is returned as the reader
        // leaves it, only when the query returns nonzero.
        CorrelationNameList names{source};
        return get(CorrelationEntryNames, &names) ? std::optional(names) : std::nullopt;
    }
};

// Every request asks for a 640 by 480 image; imageKind is 1 only when the FullResourceForm flag is
// set.
CorrelationRecord request(const std::string& source, const std::string& entry, uint8_t flags) {
    CorrelationRecord record;
    record.sourceName = source;
    record.entryName = entry;
    record.width = 640;
    record.height = 480;
    record.imageKind = (flags & FullResourceForm) ? 1 : 0;
    return record;
}

// Printing first puts the failing source name in the crash log before the abort.
[[noreturn]] void fail(const char* what, const std::string& source) {
    std::fprintf(stderr, "correlation fuzzer: %s (%s)\n", what, source.c_str());
    std::abort();
}

bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
}

// No write loses the source's named records, and a write that keeps the
// whole record, to a source whose record could be read before, reads back
// as written. (A damaged entry that fails every read may stay in the file.)
void checkWrite(Session& session, const CorrelationRecord& written,
                const std::optional<CorrelationNameList>& namesBefore, bool keepsAll,
                bool readBefore) {
    const auto namesAfter = session.names(written.sourceName);
    // Names are compared only when both queries succeed; a source that cannot list its names
    // before or after the write is not checked.
    if (namesBefore && namesAfter && *namesBefore != *namesAfter)
        fail("a write lost named records", written.sourceName);
    if (!keepsAll || !readBefore)
        return;
    // The read-back asks for the source's own record (empty entry name) in the same form that was
    // written, mapping imageKind 1 back to FullResourceForm.
    CorrelationRecord again =
        request(written.sourceName, {}, written.imageKind == 1 ? FullResourceForm : 0);
    if (!session.get(CorrelationRecordData, &again))
        fail("a written record does not read back", written.sourceName);
    // Scale is compared as the ratio of pixelsPerUnitX to scaleX, so a read-back that spreads the
    // same ratio differently over the two fields still matches.
    if (!near(again.originX, written.originX) || !near(again.originY, written.originY) ||
        !near(again.rotation, written.rotation) ||
        !near(again.pixelsPerUnitX / again.scaleX, written.pixelsPerUnitX / written.scaleX)) {
        // %.17g prints enough digits to tell any two doubles apart.
        std::fprintf(stderr, "read back: origin %.17g %.17g rotation %.17g ppu %.17g\n",
                     again.originX, again.originY, again.rotation,
                     again.pixelsPerUnitX / again.scaleX);
        fail("a written record reads back changed", written.sourceName);
    }
}

// Every client call on one opened reader.
void drive(Session session, uint8_t flags) {
    PxAttributeValue listSlot{};
    // A failed or empty source list leaves nothing to drive.
    if (!session.reader.getAttribute(CorrelationSourceList, &listSlot) || !listSlot.pointer)
        return;
    // A copy, so later calls on the reader cannot change the list this loop walks.
    const CorrelationNameList sources = *static_cast<const CorrelationNameList*>(listSlot.pointer);

    for (const std::string& source : sources) {
        const auto names = session.names(source);
        CorrelationRecord own = request(source, {}, flags);
        // Only crashes matter here, so the result is ignored.
        session.get(CorrelationRecordData, &own);
        // A record's clip boundaries stay readable until the next read.
        double sum = 0;
        // Both loops check the pointer as well as the count, and a negative count runs zero times.
        for (int32_t i = 0; own.clipBoundaries && i < own.clipCount; ++i) {
            const ClipBoundary& clip = own.clipBoundaries[i];
            for (int32_t p = 0; clip.points && p < clip.pointCount; ++p)
                sum += clip.points[p].x + clip.points[p].y;
        }
        // The volatile store keeps the sum, and so every read of a point, from being optimised
        // away.
        volatile double touched = sum;
        (void)touched;
        // With NamedEntry and a known name the first name is asked for; otherwise "other", a name
        // the source may not have.
        const std::string entry =
            (flags & NamedEntry) && names && !names->empty() ? names->front() : "other";
        CorrelationRecord named = request(source, entry, flags);
        session.get(CorrelationRecordData, &named);
    }

    // This matches the open mode below, which opens for writing only when WriteRecords is set.
    if (!(flags & WriteRecords))
        return;
    CorrelationNameList writable;
    // A set with an empty list is how this code asks for the writable sources; the loop walks
    // whatever the reader leaves in it.
    session.set(CorrelationSourceList, &writable);
    for (const std::string& source : writable) {
        CorrelationRecord record = request(source, {}, flags);
        // The values are exactly representable in binary, so only the reader's own handling can
        // change them.
        record.originX = 1000.5;
        record.originY = -200.25;
        record.pixelsPerUnitX = record.pixelsPerUnitY = 2;
        record.rotation = 90;
        // A return of 0 is taken to mean the whole record can be stored; checkWrite skips the
        // read-back otherwise.
        const bool keepsAll = session.set(CorrelationWriteLimited, &record) == 0;
        std::string target = source;
        // The target and the state before the write are set and captured first, so checkWrite
        // compares against what the file held just before.
        session.set(CorrelationTargetFile, &target);
        const auto namesBefore = session.names(source);
        CorrelationRecord before = request(source, {}, flags);
        const bool readBefore = session.get(CorrelationRecordData, &before) == 1;
        // The check runs only when the write reports success.
        if (session.set(CorrelationRecordData, &record))
            checkWrite(session, record, namesBefore, keepsAll, readBefore);
    }
}

} // namespace

// Runs once before any input, so the variable is set before the first reader exists.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No machine settings: resource files only beside the image.
    ::setenv("PW_SETTINGS_FILE", scratch().file("no-settings").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = pwfuzz::splitParts(data, size, PartCount);
    const std::string_view control = parts[ControlPart];
    // Byte 0 modulo six picks the format: 9 gives index 3, "TIFF"; an empty control part gives
    // "RLC".
    const char* format = kFormats[control.empty() ? 0 : uint8_t(control[0]) % kFormats.size()];
    const uint8_t flags = control.size() > 1 ? uint8_t(control[1]) : 0;

    // Companions are written before the image, from WorldPart onward.
    for (size_t part = WorldPart; part < PartCount; ++part)
        scratch().put(std::string("image") + kCompanions[part], parts[part]);
    const std::string imagePath = scratch().put("image.img", parts[ImagePart], true);

    std::unique_ptr<PxFileAnalyzer> analyzer(newPxFileAnalyzer());
    FilePxStream stream(imagePath);
    // The plug-in must claim every image with 2; anything else aborts.
    if (!analyzer || analyzer->identify(&stream, "Correlation") != 2)
        std::abort();
    std::unique_ptr<PxFileReader> reader(analyzer->createReader(&stream));
    // Opened in mode 1 only when WriteRecords is set.
    if (!reader || !reader->open((flags & WriteRecords) ? 1 : 0))
        std::abort();
    Session session{*reader};
    // Format and path are set before any query in drive.
    session.set(CorrelationImageFormat, format);
    session.set(CorrelationImagePath, &imagePath);
    drive(session, flags);
    reader->close();
    return 0;
}
