#pragma once

#include "qm_metadataDatabase.h"

#include <memory>
#include <ostream>
#include <string>

namespace Quillmark {

// An image's access to its metadata; owns the database.
class MetadataHandle {
public:
    // A null database gives a handle over an empty one.
    explicit MetadataHandle(std::unique_ptr<MetadataDatabase> database);
    MetadataHandle(const MetadataHandle&) = delete;
    MetadataHandle& operator=(const MetadataHandle&) = delete;
    virtual ~MetadataHandle() = default;

    const MetadataRecord& getRecord(const std::string& key) const { return database_->find(key); }
    bool hasKey(const std::string& key) const { return !getRecord(key).key().empty(); }
    const MetadataDatabase& database() const { return *database_; }

    void dump() const { database_->dump(); }
    void dump(std::ostream& out) const { database_->dump(out); }

private:
    std::unique_ptr<MetadataDatabase> database_;
};

} // namespace Quillmark
