#include "qm_classicalTagTable.h"

#include "qm_metadataValue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Quillmark {

namespace {

bool isInitialised(const ClassicalTagTable* table) {
    return table->state == 0 && table->entries != nullptr;
}

bool sameName(const ClassicalTagEntry& entry, const char* name) {
    return entry.name && std::strncmp(entry.name, name, classicalTagMaxNameLength) == 0;
}

int32_t findEntry(const ClassicalTagTable* table, const char* name) {
    for (int32_t i = 0; i < table->used; ++i)
        if (sameName(table->entries[i], name))
            return i;
    return -1;
}

char* copyText(const char* text) {
    const char* source = text ? text : "";
    const size_t size = std::strlen(source) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, source, size);
    return copy;
}

void freeEntry(ClassicalTagEntry& entry) {
    std::free(entry.name);
    std::free(entry.values);
    if (entry.texts)
        for (int32_t i = 0; i < entry.elementCount; ++i)
            std::free(entry.texts[i]);
    std::free(entry.texts);
    entry = ClassicalTagEntry{};
}

// The product of the dimensions, or -1 when a size is negative or the
// product does not fit in 32 bits.
int64_t elementCountOf(int32_t dimensionCount, const int32_t* dimensions) {
    int64_t count = 1;
    for (int32_t i = 0; i < dimensionCount; ++i) {
        if (dimensions[i] < 0)
            return -1;
        count *= dimensions[i];
        if (count > std::numeric_limits<int32_t>::max())
            return -1;
    }
    return count;
}

// Allocates and fills the entry's storage; false when memory is short.
bool storeElements(ClassicalTagEntry& entry, const void* values, int32_t valueCount) {
    const size_t count = size_t(entry.elementCount);
    const size_t supplied = std::min(count, size_t(valueCount));
    if (count == 0)
        return true;
    if (entry.type == uint32_t(MetadataType::ascii)) {
        entry.texts = static_cast<char**>(std::calloc(count, sizeof(char*)));
        if (!entry.texts)
            return false;
        const auto* texts = static_cast<const char* const*>(values);
        for (size_t i = 0; i < count; ++i) {
            entry.texts[i] = copyText(i < supplied ? texts[i] : nullptr);
            if (!entry.texts[i])
                return false;
        }
        return true;
    }
    const auto width = size_t(classicalTagElementBytes(entry.type));
    if (width == 0)
        return true;
    entry.values = std::calloc(count, width);
    if (!entry.values)
        return false;
    if (supplied > 0)
        std::memcpy(entry.values, values, supplied * width);
    return true;
}

bool growEntries(ClassicalTagTable* table) {
    if (table->capacity > std::numeric_limits<int32_t>::max() - classicalTagCapacityStep)
        return false;
    const int32_t capacity = table->capacity + classicalTagCapacityStep;
    auto* entries =
        static_cast<ClassicalTagEntry*>(std::calloc(size_t(capacity), sizeof(ClassicalTagEntry)));
    if (!entries)
        return false;
    std::memcpy(entries, table->entries, size_t(table->used) * sizeof(ClassicalTagEntry));
    std::free(table->entries);
    table->entries = entries;
    table->capacity = capacity;
    return true;
}

} // namespace

int32_t classicalTagElementBytes(uint32_t type) {
    switch (int32_t(type)) {
    case MetadataType::uint8:
    case MetadataType::int8:
        return 1;
    case MetadataType::uint16:
    case MetadataType::int16:
        return 2;
    case MetadataType::uint32:
    case MetadataType::float32:
    case MetadataType::int32:
        return 4;
    case MetadataType::float64:
        return 8;
    default:
        return 0;
    }
}

int32_t initClassicalTagTable(ClassicalTagTable* table) {
    if (!table)
        return ClassicalTagResult::nullArgument;
    *table = ClassicalTagTable{};
    table->version = 1;
    table->entries = static_cast<ClassicalTagEntry*>(
        std::calloc(size_t(classicalTagCapacityStep), sizeof(ClassicalTagEntry)));
    if (!table->entries)
        return ClassicalTagResult::noMemory;
    table->capacity = classicalTagCapacityStep;
    table->state = 0;
    const int32_t size = 1;
    const uint16_t start = 1;
    const int32_t result =
        addClassicalTag(table, "IMAGE::SOM", uint32_t(MetadataType::uint16), 1, &size, &start, 1);
    return result < 0 ? result : 0;
}

int32_t freeClassicalTagTable(ClassicalTagTable* table) {
    if (!table)
        return 0;
    if (table->entries)
        for (int32_t i = 0; i < table->capacity; ++i)
            freeEntry(table->entries[i]);
    std::free(table->entries);
    table->entries = nullptr;
    table->used = 0;
    table->capacity = 0;
    table->state = -1;
    return 0;
}

int32_t checkClassicalTagTable(const ClassicalTagTable* table) {
    if (!table)
        return ClassicalTagResult::nullArgument;
    return isInitialised(table) ? 0 : ClassicalTagResult::notFound;
}

int32_t addClassicalTag(ClassicalTagTable* table, const char* name, uint32_t type,
                        int32_t dimensionCount, const int32_t* dimensions, const void* values,
                        int32_t valueCount) {
    if (!table || !name || (!dimensions && dimensionCount > 0) || (!values && valueCount > 0))
        return ClassicalTagResult::nullArgument;
    if (dimensionCount < 0 || dimensionCount > 2 || valueCount < 0)
        return ClassicalTagResult::badDimensions;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    if (strnlen(name, classicalTagMaxNameLength + 1) > size_t(classicalTagMaxNameLength))
        return ClassicalTagResult::notFound;
    const int64_t elementCount = elementCountOf(dimensionCount, dimensions);
    if (elementCount < 0 || elementCount > int64_t(valueCount) + classicalTagMaxMissingElements)
        return ClassicalTagResult::badDimensions;

    ClassicalTagEntry entry{};
    entry.name = copyText(name);
    if (!entry.name)
        return ClassicalTagResult::notFound;
    entry.type = type;
    entry.elementCount = int32_t(elementCount);
    entry.dimensionCount = dimensionCount;
    if (dimensionCount > 0)
        std::copy_n(dimensions, dimensionCount, entry.dimensions);
    int32_t sameNamed = 0;
    for (int32_t i = 0; i < table->used; ++i)
        sameNamed += sameName(table->entries[i], name) ? 1 : 0;
    if (!storeElements(entry, values, valueCount) ||
        (table->used - sameNamed >= table->capacity && !growEntries(table))) {
        freeEntry(entry);
        return ClassicalTagResult::noMemory;
    }

    for (int32_t i; (i = findEntry(table, name)) >= 0;)
        removeClassicalTagAt(table, i);
    const int32_t slot = table->used;
    table->entries[slot] = entry;
    ++table->used;
    return slot;
}

int32_t removeClassicalTagAt(ClassicalTagTable* table, int32_t index) {
    if (!table)
        return ClassicalTagResult::nullArgument;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    if (index < 0 || index >= table->used)
        return ClassicalTagResult::badIndex;
    freeEntry(table->entries[index]);
    std::memmove(table->entries + index, table->entries + index + 1,
                 size_t(table->used - index - 1) * sizeof(ClassicalTagEntry));
    table->entries[table->used - 1] = ClassicalTagEntry{};
    --table->used;
    return 0;
}

int32_t removeClassicalTag(ClassicalTagTable* table, const char* name) {
    if (!table || !name)
        return ClassicalTagResult::nullArgument;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    const int32_t index = findEntry(table, name);
    if (index < 0)
        return ClassicalTagResult::notFound;
    removeClassicalTagAt(table, index);
    return index;
}

int32_t getClassicalTagDimensions(const ClassicalTagTable* table, const char* name,
                                  int32_t* dimensionCount, int32_t* sizes) {
    if (!table || !name || !dimensionCount || !sizes)
        return ClassicalTagResult::nullArgument;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    const int32_t index = findEntry(table, name);
    if (index < 0)
        return ClassicalTagResult::notFound;
    const ClassicalTagEntry& entry = table->entries[index];
    *dimensionCount = entry.dimensionCount;
    std::copy_n(entry.dimensions, entry.dimensionCount, sizes);
    return 0;
}

} // namespace Quillmark
