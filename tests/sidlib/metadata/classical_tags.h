#pragma once

#include "qm_classicalTagTable.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Quillmark::test {

// A classical tag table initialised for a test and freed with it.
class TagTableFixture {
public:
    TagTableFixture() { initClassicalTagTable(&table); }
    ~TagTableFixture() { freeClassicalTagTable(&table); }
    TagTableFixture(const TagTableFixture&) = delete;
    TagTableFixture& operator=(const TagTableFixture&) = delete;

    // Adds scalars of type T from a heap copy of exactly their size, so
    // that a read past them is caught.
    template <typename T>
    int32_t add(const std::string& name, uint32_t type, std::initializer_list<int32_t> dimensions,
                std::initializer_list<T> values) {
        auto copy = std::make_unique<T[]>(values.size());
        std::copy(values.begin(), values.end(), copy.get());
        const std::vector<int32_t> sizes(dimensions);
        return addClassicalTag(&table, name.c_str(), type, int32_t(sizes.size()), sizes.data(),
                               copy.get(), int32_t(values.size()));
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (int32_t i = 0; i < table.used; ++i)
            result.emplace_back(table.entries[i].name);
        return result;
    }

    ClassicalTagTable table;
};

} // namespace Quillmark::test
