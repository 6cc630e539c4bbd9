#pragma once

namespace raster {

// What leaving the program needs to know of the current catalogue.
class CatalogueChanges {
public:
    virtual ~CatalogueChanges() = default;
    // A current catalogue exists and has unsaved changes.
    virtual bool isCatalogueModified() const = 0;
    // Asks for a file and writes the catalogue there; true when written.
    virtual bool saveCatalogueAs() = 0;
};

} // namespace raster
