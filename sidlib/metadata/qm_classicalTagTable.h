#pragma once

#include <cstdint>

namespace Quillmark {

// The classical metadata of both image generations as the readers collect
// it: a C-style table of named, typed arrays of up to two dimensions. The
// functions return 0 or an entry index on success and a negative code on
// failure, and leave the table unchanged when they fail.

inline constexpr int32_t classicalTagMaxNameLength = 100;
inline constexpr int32_t classicalTagMaxDimensions = 10;
inline constexpr int32_t classicalTagCapacityStep = 100;
// Elements that the dimensions promise beyond those supplied are stored as
// zero (empty texts), up to this many; larger gaps are refused, so that a
// damaged block cannot make the table allocate for elements it never had.
inline constexpr int32_t classicalTagMaxMissingElements = 16;

namespace ClassicalTagResult {
inline constexpr int32_t notFound = -1; // also a name that is too long or cannot be copied
inline constexpr int32_t noMemory = -3;
inline constexpr int32_t notInitialised = -4;
inline constexpr int32_t nullArgument = -6;
inline constexpr int32_t badDimensions = -7;
inline constexpr int32_t badIndex = -9;
} // namespace ClassicalTagResult

// One entry; a free entry has a null name, values and texts.
struct ClassicalTagEntry {
    char* name;
    uint32_t type;
    int32_t elementCount;
    int32_t dimensions[classicalTagMaxDimensions];
    int32_t dimensionCount;
    // elementCount scalars of the type's width, or null (texts and types
    // without storage).
    void* values;
    // For texts, elementCount heap texts; else null.
    char** texts;
};

// The table's index of its entries by name (and the slots that deferred
// removals left free); kept by the table functions.
struct ClassicalTagNames;

struct ClassicalTagTable {
    uint16_t version = 0;
    uint16_t reserved = 0;
    // Entries in use, contiguous from index 0.
    int32_t used = 0;
    int32_t capacity = 0;
    // 0 initialised, -1 freed or never initialised.
    int32_t state = -1;
    ClassicalTagEntry* entries = nullptr;
    ClassicalTagNames* names = nullptr;
};

// Bytes of one element of a value type; 0 for texts and types without
// storage.
int32_t classicalTagElementBytes(uint32_t type);

// An empty table of 100 entries holding the start entry "IMAGE::SOM".
int32_t initClassicalTagTable(ClassicalTagTable* table);
// Frees every entry and marks the table unusable; 0, also for null.
int32_t freeClassicalTagTable(ClassicalTagTable* table);
// -6 for null, -1 when not initialised, else 0.
int32_t checkClassicalTagTable(const ClassicalTagTable* table);

// Adds an entry and returns its index, replacing any entry of the same name.
// The element count is the product of the dimensions (1 with none). values
// holds valueCount elements: scalars of the type's width, or for texts an
// array of valueCount text pointers (null texts count as empty); it may be
// null when valueCount is 0, as dimensions may when dimensionCount is 0.
int32_t addClassicalTag(ClassicalTagTable* table, const char* name, uint32_t type,
                        int32_t dimensionCount, const int32_t* dimensions, const void* values,
                        int32_t valueCount);
// For loading many records: until settleClassicalTagTable, an add that
// replaces an entry leaves its slot free instead of moving the later
// entries down, so entries are not contiguous and only adds may be made.
// Indices answered meanwhile are those of the settled table.
int32_t deferClassicalTagRemovals(ClassicalTagTable* table);
// Moves the entries down over the slots left free, in order; 0.
int32_t settleClassicalTagTable(ClassicalTagTable* table);
int32_t removeClassicalTagAt(ClassicalTagTable* table, int32_t index);
// Removes the first entry of that name; returns its index.
int32_t removeClassicalTag(ClassicalTagTable* table, const char* name);
// The dimension count and sizes (up to classicalTagMaxDimensions) of the
// first entry of that name.
int32_t getClassicalTagDimensions(const ClassicalTagTable* table, const char* name,
                                  int32_t* dimensionCount, int32_t* sizes);

} // namespace Quillmark
