#pragma once

#include "qm_classicalTagTable.h"
#include "qm_metadataRecord.h"

#include <map>
#include <ostream>
#include <string>

namespace Quillmark {

// An image's metadata: records by key, in byte-wise key order. The readers
// of both generations derive from it and fill it once.
class MetadataDatabase {
public:
    using Records = std::map<std::string, MetadataRecord>;

    MetadataDatabase() = default;
    MetadataDatabase(const MetadataDatabase&) = delete;
    MetadataDatabase& operator=(const MetadataDatabase&) = delete;
    virtual ~MetadataDatabase() = default;

    // The record of key, or the empty record (whose key is empty).
    const MetadataRecord& find(const std::string& key) const;
    const Records& records() const { return records_; }

    // Adds a record for every entry of the table except the start and end
    // entries "IMAGE::SOM" and "IMAGE::EOM". An entry whose dimensions give
    // no valid shape is left out; the others are still added.
    void addClassicalTags(const ClassicalTagTable& table);

    // Writes every record as text, to the process's standard output or to
    // out.
    void dump() const;
    void dump(std::ostream& out) const;

private:
    Records records_;
    MetadataRecord empty_;
};

} // namespace Quillmark
