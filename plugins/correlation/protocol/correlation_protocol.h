#pragma once

// The georeferencing protocol between the program and the plug-in
// "Correlation" (qvcorrw). A caller opens a descriptor on an image with the
// format name "Correlation" and exchanges the codes below through the
// descriptor's getAttribute/setAttribute. The imaging library passes the
// codes to the plug-in's reader unchanged.
//
// Every code carries its value in the pointer-sized slot PxAttributeValue:
// the caller zero-fills a slot, stores the value named below and passes the
// slot's address. "in" means the plug-in reads the object the pointer
// names, "out" that it changes it. Both sides are built with the same
// compiler and standard library, so the objects are standard C++ types.
//
// CorrelationImageFormat must come first; CorrelationImagePath before a get
// of CorrelationRecordData and before every set of CorrelationRecordData or
// CorrelationTargetFile; the get of CorrelationSourceList before a get of
// CorrelationRecordData or CorrelationEntryNames for sources that keep a
// companion file (the presence test records which file it found).

#include "px_attributes.h"

#include <cstdint>
#include <string>
#include <vector>

// Source names, element 0 first. Each element is a source name as the
// plug-in's texts give it ("Image File", "Resource File", "World File",
// "MapInfo Tab File", "ECW Format", "MrSID Format"); names compare exactly.
using CorrelationNameList = std::vector<std::string>;

enum CorrelationCode : int {
    // get and set. slot.pointer: const char*, the image's format name as the
    // imaging library reports it ("TIFF", "JFIF", "PNG", "RLC", ...).
    // Stored in the object; 1.
    CorrelationImageFormat = 65000,
    // get. The plug-in stores in slot.pointer a const CorrelationNameList*:
    // the object's own list, which grows by the names of the sources present
    // for this image (never emptied; valid while the object lives). 0 and
    // the slot untouched when no format name is set.
    // set. slot.pointer: CorrelationNameList* (in/out): the names of the
    // sources that can be written are appended. 0 when no format name is set.
    // On the analyzer, get: slot.pointer: CorrelationNameList* (in/out): all
    // six source names are appended.
    CorrelationSourceList = 65001,
    // get. slot.pointer: CorrelationRecord* (in/out): clipCount becomes 0,
    // then the source named by sourceName fills the record. 1 on success.
    // set. slot.pointer: const CorrelationRecord*: the record is written to
    // the source named by sourceName. 1 on success.
    CorrelationRecordData = 65002,
    // get and set. slot.pointer: const std::string*, the image path; copied
    // into the object; 1.
    CorrelationImagePath = 65003,
    // set. slot.pointer: std::string* (in/out) holding a source name; it is
    // replaced by the file a write to that source would change; 1. A source
    // without a target file leaves the string alone and answers 0.
    CorrelationTargetFile = 65004,
    // get. slot.pointer: CorrelationNameList* (in/out) whose element 0 holds
    // a source name; the list is emptied and filled with the names of the
    // named records of that source; 1, also for an empty result. 0 for an
    // empty list, before a format name, or when the source cannot be read.
    CorrelationEntryNames = 65005,
    // set. slot.pointer: const CorrelationRecord*. 1 when a write of this
    // record to sourceName is impossible or would keep only part of it,
    // else 0. Nothing is written.
    CorrelationWriteLimited = 65006,
};

static_assert(CorrelationImageFormat == kFirstCorrelationId);
static_assert(CorrelationWriteLimited == kLastCorrelationId);

// ImageWidth (256) and ImageLength (257) may also be set on the reader, with
// slot.integer; they are kept and not used.

// Ground units of CorrelationRecord::groundUnits.
enum CorrelationGroundUnits : int32_t {
    GroundUnitsNotStated = 0,
    GroundUnitsMeters = 3,
    GroundUnitsInches = 5,
    GroundUnitsFeet = 6,
};

struct ClipPoint {
    double x = 0;
    double y = 0;
    double z = 0;
};

// One clip boundary of a stored georeference.
struct ClipBoundary {
    int32_t shape = 0;  // 0 polygon; 1, 2, 3 the curve forms of `values`
    int32_t inside = 0; // 1 keeps the inside, 0 the outside
    int32_t pointCount = 0;
    const ClipPoint* points = nullptr; // shape 0: pointCount points
    // shape 1: A, B, 0, C; shape 2: A, B, 0, D, C; shape 3: A, B, 0, D, C, E, F
    // (A to F the stored item's values in order).
    double values[7] = {};
};

// One georeference, built and owned by the caller.
struct CorrelationRecord {
    std::string sourceName; // the source to read or write
    // Empty, or equal to the image path: the image's own record; any other
    // text names a named record of the source.
    std::string entryName;
    double originX = 0; // lower-left corner of the image, ground units
    double originY = 0;
    double scaleX = 1.0; // unit factors
    double scaleY = 1.0;
    double pixelsPerUnitX = 1.0;
    double pixelsPerUnitY = 1.0;
    int32_t groundUnits = GroundUnitsNotStated;
    double rotation = 0; // degrees, counter-clockwise about the lower-left corner
    uint32_t width = 0;  // image size in pixels, set by the caller
    uint32_t height = 0;
    int32_t imageKind = 0;       // 1 selects the full resource-file form
    int16_t displayValue = 256;  // display parameter kept with the record
    int32_t colourFlag = 0;      // 1 when colourBytes hold a colour
    uint8_t colourBytes[4] = {}; // red, green, blue, and 0 or 255
    int32_t clipCount = 0;       // items in clipBoundaries; 0 before every read
    int32_t fadePercent = 50;
    int32_t contrastPercent = 50;
    // Owned by the plug-in object that filled the record; valid until its
    // next read of clip boundaries or its destruction.
    const ClipBoundary* clipBoundaries = nullptr;
};

// A slot carrying a pointer value, as every Correlation code but the two
// size ids expects.
inline PxAttributeValue correlationSlot(const void* pointer) {
    PxAttributeValue slot{};
    slot.pointer = pointer;
    return slot;
}
