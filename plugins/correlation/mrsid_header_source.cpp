#include "mrsid_header_source.h"

#include "correlation_file.h"
#include "mrsid_file_image.h"
#include "qm_exception.h"
#include "qm_imageMetadata.h"
#include "qm_metadataHandle.h"
#include "world_file.h"
#include "world_file_source.h"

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

bool isPlaced(const MrSIDFileImage& image) {
    const MetadataHandle& metadata = image.getMetadata();
    return (!isMetadataEmpty(metadata) && hasGeoreferenceKey(metadata)) ||
           image.worldFile().count > 0;
}

// The affine terms the image states, term by term (nothing for a term it
// does not give): its metadata keys, then the world file beside it, whose
// lines replace the terms they hold. The y resolution is a magnitude here,
// as the world file's is kept.
struct StatedTerms {
    std::optional<double> a, d, b, e, c, f;
};

StatedTerms statedTerms(const MrSIDFileImage& image) {
    const MetadataHandle& metadata = image.getMetadata();
    StatedTerms terms;
    if (!isMetadataEmpty(metadata)) {
        terms.a = valueOf(metadata, ImageKey::xResolution);
        terms.d = valueOf(metadata, ImageKey::xRotation);
        terms.b = valueOf(metadata, ImageKey::yRotation);
        if (const auto yResolution = valueOf(metadata, ImageKey::yResolution))
            terms.e = std::fabs(*yResolution);
        const auto x = valueOf(metadata, ImageKey::xyOrigin, 0);
        const auto y = valueOf(metadata, ImageKey::xyOrigin, 1);
        if (x && y) {
            terms.c = x;
            terms.f = y;
        }
    }
    const SdwWorldFile& world = image.worldFile();
    std::optional<double>* const lines[] = {&terms.a, &terms.d, &terms.b,
                                            &terms.e, &terms.c, &terms.f};
    for (int i = 0; i < world.count; ++i)
        *lines[i] = i == 3 ? std::fabs(world.values[size_t(i)]) : world.values[size_t(i)];
    return terms;
}

// The world-file terms of the stated ones, the record's own values standing
// in for those not stated. The y resolution gets the sign that keeps the
// image unmirrored (a record holds no mirroring): against the sign of the
// x resolution, negative when that is 0 (north up).
pw::WorldFileTerms worldTermsOf(const StatedTerms& stated, const CorrelationRecord& record) {
    pw::WorldFileTerms terms;
    terms.a = stated.a.value_or(1.0 / record.pixelsPerUnitX);
    terms.d = stated.d.value_or(0.0);
    terms.b = stated.b.value_or(0.0);
    const double e = stated.e.value_or(1.0 / std::fabs(record.pixelsPerUnitY));
    terms.e = terms.a < 0 ? e : -e;
    terms.c = stated.c.value_or(record.originX);
    terms.f = stated.f.value_or(record.originY);
    return terms;
}

} // namespace

bool MrSidHeaderSource::isPresent(CorrelationFile& file) const {
    try {
        const auto image = openImage(file.streamPath());
        return image && isPlaced(*image);
    } catch (const Exception&) {
        return false;
    }
}

bool MrSidHeaderSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    try {
        const auto image = openImage(file.streamPath());
        // Without a georeference of its own there is nothing to read.
        if (!image || !isPlaced(*image))
            return false;
        const StatedTerms stated = statedTerms(*image);
        const double height =
            valueOf(image->getMetadata(), "IMAGE::HEIGHT").value_or(double(image->getHeight()));
        const auto placement = placementOf(worldTermsOf(stated, record), height);
        if (!placement)
            return false;
        record.originX = placement->originX;
        record.originY = placement->originY;
        record.pixelsPerUnitX = placement->pixelsPerUnitX;
        record.pixelsPerUnitY = placement->pixelsPerUnitY;
        // A georeference that neither states nor makes a rotation leaves
        // the record's own.
        if (stated.d || stated.b || placement->rotation != 0)
            record.rotation = placement->rotation;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace correlation
