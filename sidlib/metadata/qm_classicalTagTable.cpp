/*
 * Keeps a malloc-owned array of tagged value arrays plus a hash index from name to slot. The
 * index's keys are views into the entries' own heap name texts. Because of this, a key must be
 * re-pointed or erased before its entry's name is freed, but entries can be moved freely.
 * addClassicalTag validates the input and builds the new entry, including any growth, before it
 * touches the table. It then appends the entry at the end. A replaced or removed entry leaves a
 * null-named slot, and closeFreeSlots compacts those slots in order. It does so at once, or
 * batched while removals are deferred. removeClassicalTagAt and removeClassicalTag compact first,
 * so indices always refer to the settled order.
 */
#include "qm_classicalTagTable.h"

#include "qm_metadataValue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_map>

namespace Quillmark {

// Names are views of the entries' own name texts.
struct ClassicalTagNames {
    // Each name maps to exactly one slot, since adding an existing name replaces the entry.
    std::unordered_map<std::string_view, int32_t> slots;
    int32_t freeSlots = 0; // left by deferred removals, below used
    bool deferring = false;
};

namespace {

bool isInitialised(const ClassicalTagTable* table) {
    return table->state == 0 && table->entries != nullptr && table->names != nullptr;
}

// A name as entries are compared with it: its first 100 characters.
std::string_view nameKey(const char* name) {
    // findEntry matches a query longer than 100 characters with the entry named by its first 100
    // characters; added names never exceed 100.
    return {name, strnlen(name, classicalTagMaxNameLength)};
}

int32_t findEntry(const ClassicalTagTable* table, const char* name) {
    const auto& slots = table->names->slots;
    const auto found = slots.find(nameKey(name));
    return found == slots.end() ? -1 : found->second;
}

// A null text is stored as an empty text. The result is null only when malloc fails.
char* copyText(const char* text) {
    const char* source = text ? text : "";
    const size_t size = std::strlen(source) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, source, size);
    return copy;
}

// Texts are freed up to elementCount. This relies on the calloc-zeroed pointer array, because
// after a failed copy the remaining pointers are still null. The entry is zeroed, which is how a
// free slot is recognised.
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
    // With no dimensions the product is 1. A size of 0 makes it 0 for good, and dimensions {3, 4}
    // give 12. Each factor and the running count are at most the int32 maximum before the check,
    // so the product fits in int64.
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
    // Example: a uint16 entry of 5 elements with 3 supplied gets 10 zeroed bytes, of which the
    // first 6 are copied. On failure the partial storage stays in the entry, for the caller's
    // freeEntry.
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

// Room for one more entry: the array grows by half (at least 100 entries),
// so that loading stays linear in the entries.
bool growEntries(ClassicalTagTable* table) {
    // Capacities run 100, 200, 300, 450, 675. The old entries are copied bit for bit, so their
    // pointers change owner rather than being duplicated, and the name keys stay valid.
    const int32_t step = std::max(classicalTagCapacityStep, table->capacity / 2);
    if (table->capacity > std::numeric_limits<int32_t>::max() - step)
        return false;
    const int32_t capacity = table->capacity + step;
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

// Moves the entries down over the free slots, in order.
void closeFreeSlots(ClassicalTagTable* table) {
    ClassicalTagNames& names = *table->names;
    if (names.freeSlots == 0)
        return;
    int32_t kept = 0;
    // Keeps the live entries in their order, e.g. slots A _ B _ C become A B C with used 3. The
    // index is updated to each moved entry's new slot.
    for (int32_t i = 0; i < table->used; ++i) {
        if (!table->entries[i].name)
            continue;
        if (kept != i) {
            table->entries[kept] = table->entries[i];
            // Zeroing the vacated slot stops freeClassicalTagTable, which frees every slot up to
            // capacity, from freeing the moved pointers a second time.
            table->entries[i] = ClassicalTagEntry{};
            names.slots.find(std::string_view(table->entries[kept].name))->second = kept;
        }
        ++kept;
    }
    table->used = kept;
    names.freeSlots = 0;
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
    table->names = new (std::nothrow) ClassicalTagNames;
    table->entries = static_cast<ClassicalTagEntry*>(
        std::calloc(size_t(classicalTagCapacityStep), sizeof(ClassicalTagEntry)));
    if (!table->entries || !table->names) {
        freeClassicalTagTable(table);
        return ClassicalTagResult::noMemory;
    }
    table->capacity = classicalTagCapacityStep;
    // The state must be 0 before the start entry is added, because addClassicalTag refuses
    // uninitialised tables.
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
    // Slots above used are zeroed, so freeing them frees nothing. The reset fields make a second
    // call, or a later use, find no storage and an uninitialised state.
    if (table->entries)
        for (int32_t i = 0; i < table->capacity; ++i)
            freeEntry(table->entries[i]);
    std::free(table->entries);
    delete table->names;
    table->entries = nullptr;
    table->names = nullptr;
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
    // strnlen stops at 101 characters, so a very long or unterminated name is read no further than
    // that.
    if (strnlen(name, classicalTagMaxNameLength + 1) > size_t(classicalTagMaxNameLength))
        return ClassicalTagResult::notFound;
    const int64_t elementCount = elementCountOf(dimensionCount, dimensions);
    // Example: dimensions {4, 5} give 20 elements. With 4 values this is accepted and 16 elements
    // are zero-filled; with 3 values it is refused.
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
    ClassicalTagNames& names = *table->names;
    const int32_t replaced = findEntry(table, name);
    // A replaced entry's slot is reused at once unless removals are deferred.
    const bool reusesSlot = replaced >= 0 && !names.deferring;
    // Storage and growth come before any change to the table's entries or index, so a failure here
    // leaves the table as it was.
    if (!storeElements(entry, values, valueCount) ||
        (table->used - (reusesSlot ? 1 : 0) >= table->capacity && !growEntries(table))) {
        freeEntry(entry);
        return ClassicalTagResult::noMemory;
    }
    const std::string_view key(entry.name);
    if (replaced < 0) {
        try {
            // The -1 placeholder is overwritten below, once the slot is known.
            names.slots.emplace(key, -1);
        } catch (const std::bad_alloc&) {
            freeEntry(entry);
            return ClassicalTagResult::noMemory;
        }
    } else {
        // The name's node now views the new entry's text.
        auto node = names.slots.extract(key);
        node.key() = key;
        names.slots.insert(std::move(node));
        freeEntry(table->entries[replaced]);
        ++names.freeSlots;
        // Deferred, the free slots are closed once they are half the table:
        // each costs its share of one pass.
        if (!names.deferring || 2 * names.freeSlots > table->used)
            closeFreeSlots(table);
    }
    const int32_t slot = table->used;
    table->entries[slot] = entry;
    ++table->used;
    names.slots.find(key)->second = slot;
    // The result subtracts the free slots, all of which lie below the new entry, giving its
    // settled index. Example: with used 11 after the append and 2 free slots, the entry in slot 10
    // reports index 8.
    return table->used - names.freeSlots - 1;
}

int32_t deferClassicalTagRemovals(ClassicalTagTable* table) {
    if (!table)
        return ClassicalTagResult::nullArgument;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    table->names->deferring = true;
    return 0;
}

int32_t settleClassicalTagTable(ClassicalTagTable* table) {
    if (!table)
        return ClassicalTagResult::nullArgument;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    table->names->deferring = false;
    closeFreeSlots(table);
    return 0;
}

int32_t removeClassicalTagAt(ClassicalTagTable* table, int32_t index) {
    if (!table)
        return ClassicalTagResult::nullArgument;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    // Compacting first makes index a position in the contiguous table.
    closeFreeSlots(table);
    if (index < 0 || index >= table->used)
        return ClassicalTagResult::badIndex;
    // The key views the entry's name, so it is erased before freeEntry frees that text.
    table->names->slots.erase(std::string_view(table->entries[index].name));
    freeEntry(table->entries[index]);
    ++table->names->freeSlots;
    closeFreeSlots(table);
    return 0;
}

int32_t removeClassicalTag(ClassicalTagTable* table, const char* name) {
    if (!table || !name)
        return ClassicalTagResult::nullArgument;
    if (!isInitialised(table))
        return ClassicalTagResult::notInitialised;
    // The index is found after compaction, so it is valid for removeClassicalTagAt and is the
    // returned settled index.
    closeFreeSlots(table);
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
    // sizes must have room for dimensionCount values, which is at most 2 for any added entry.
    std::copy_n(entry.dimensions, entry.dimensionCount, sizes);
    return 0;
}

} // namespace Quillmark
