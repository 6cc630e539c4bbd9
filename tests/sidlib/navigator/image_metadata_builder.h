#pragma once

#include "qm_classicalTagTable.h"
#include "qm_metadataHandle.h"
#include "qm_metadataValue.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Quillmark::test {

// Image metadata as the readers collect it: classical tags turned into a
// metadata handle.
class ImageMetadataBuilder {
public:
    ImageMetadataBuilder() { initClassicalTagTable(&table_); }
    ~ImageMetadataBuilder() { freeClassicalTagTable(&table_); }
    ImageMetadataBuilder(const ImageMetadataBuilder&) = delete;
    ImageMetadataBuilder& operator=(const ImageMetadataBuilder&) = delete;

    // values of the C type T stored as the metadata type, shaped by the
    // dimensions (none: one value; {n}: an array; {width, height}: a table).
    template <typename T>
    ImageMetadataBuilder& add(const char* key, int32_t type, std::vector<int32_t> dimensions,
                              std::vector<T> values) {
        if (addClassicalTag(&table_, key, uint32_t(type), int32_t(dimensions.size()),
                            dimensions.data(), values.data(), int32_t(values.size())) < 0)
            throw std::logic_error(key);
        return *this;
    }
    // One double, or an array of doubles.
    ImageMetadataBuilder& number(const char* key, double value) {
        return add<double>(key, MetadataType::float64, {}, {value});
    }
    ImageMetadataBuilder& numbers(const char* key, std::vector<double> values) {
        return add<double>(key, MetadataType::float64, {int32_t(values.size())}, values);
    }

    std::unique_ptr<MetadataHandle> handle() const {
        auto database = std::make_unique<MetadataDatabase>();
        database->addClassicalTags(table_);
        return std::make_unique<MetadataHandle>(std::move(database));
    }

private:
    ClassicalTagTable table_;
};

} // namespace Quillmark::test
