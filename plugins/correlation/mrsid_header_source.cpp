#include "mrsid_header_source.h"

#include "correlation_file.h"
#include "mrsid_file_image.h"
#include "qm_exception.h"
#include "qm_imageMetadata.h"
#include "qm_metadataHandle.h"
#include "world_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace correlation {

namespace {

using namespace Quillmark;

// Value k of the record of key; nothing when absent.
std::optional<double> valueOf(const MetadataHandle& metadata, const char* key, int64_t k = 0) {
    const MetadataRecord& record = metadata.getRecord(key);
    if (record.key().empty())
        return std::nullopt;
    const MetadataValue* value = flatRecordValue(record, k);
    if (!value)
        return std::nullopt;
    return value->asDouble();
}

bool startsWithMagic(const std::string& path) {
    std::FILE* file = FileSpecification(path.c_str()).fopen("rb");
    if (!file)
        return false;
    char magic[4];
    const bool ok = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "msid", 4) == 0;
    std::fclose(file);
    return ok;
}

// The file's image, or null when it is no MrSID file or does not open.
std::unique_ptr<MrSIDFileImage> openImage(const std::string& path) {
    if (path.empty() || !startsWithMagic(path))
        return nullptr;
    try {
        return std::make_unique<MrSIDFileImage>(FileSpecification(path.c_str()), 0);
    } catch (const Exception&) {
        return nullptr;
    }
}

bool isMetadataEmpty(const MetadataHandle& metadata) {
    return metadata.database().records().empty();
}

bool hasGeoreferenceKey(const MetadataHandle& metadata) {
    return metadata.hasKey(ImageKey::xyOrigin) || metadata.hasKey(ImageKey::xResolution) ||
           metadata.hasKey(ImageKey::yResolution);
}

} // namespace

bool MrSidHeaderSource::isPresent(CorrelationFile& file) const {
    try {
        const auto image = openImage(file.streamPath());
        if (!image)
            return false;
        const MetadataHandle& metadata = image->getMetadata();
        return !isMetadataEmpty(metadata) && hasGeoreferenceKey(metadata);
    } catch (const Exception&) {
        return false;
    }
}

bool MrSidHeaderSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    try {
        const auto image = openImage(file.streamPath());
        if (!image)
            return false;
        const MetadataHandle& metadata = image->getMetadata();
        // Without a key of its own there is nothing to read.
        if (isMetadataEmpty(metadata) || !hasGeoreferenceKey(metadata))
            return false;
        CorrelationRecord read = record;
        const auto x = valueOf(metadata, ImageKey::xyOrigin, 0);
        const auto y = valueOf(metadata, ImageKey::xyOrigin, 1);
        if (x && y) {
            read.originX = *x;
            read.originY = *y;
        }
        if (const auto resolution = valueOf(metadata, ImageKey::xResolution))
            read.pixelsPerUnitX = 1.0 / *resolution;
        if (const auto resolution = valueOf(metadata, ImageKey::yResolution))
            read.pixelsPerUnitY = 1.0 / std::fabs(*resolution);
        const double height =
            valueOf(metadata, "IMAGE::HEIGHT").value_or(double(image->getHeight()));
        // From the centre of the upper-left pixel to the lower-left corner.
        read.originX -= 0.5 / read.pixelsPerUnitX;
        read.originY -= (height - 0.5) / read.pixelsPerUnitY;
        if (const auto rotation = valueOf(metadata, ImageKey::xRotation)) {
            pw::WorldFileTerms terms;
            terms.a = 1.0 / read.pixelsPerUnitX;
            terms.d = *rotation;
            terms.b = valueOf(metadata, ImageKey::yRotation).value_or(0.0);
            terms.e = -1.0 / read.pixelsPerUnitY;
            const auto geometry = pw::worldFileGeometry(terms, height);
            if (!geometry)
                return false;
            read.rotation = geometry->rotationDegrees;
        }
        for (double value : {read.originX, read.originY, read.pixelsPerUnitX, read.pixelsPerUnitY,
                             read.rotation}) {
            if (!std::isfinite(value))
                return false;
        }
        if (read.pixelsPerUnitX == 0 || read.pixelsPerUnitY == 0)
            return false;
        record = read;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace correlation
