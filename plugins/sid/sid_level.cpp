#include "sid_level.h"

#include "delegating_image.h"
#include "px_attributes.h"
#include "qm_exception.h"
#include "qm_mrsidImage.h"
#include "qm_mrsidNavigator.h"

namespace sid {

using namespace Quillmark;

namespace {

std::optional<SidLevel> levelOf(int32_t level, const Dimensions& size) {
    SidLevel result;
    result.level = level;
    result.width = size.width();
    result.height = size.height();
    result.tilesAcross = int32_t((int64_t(size.width()) + kPxTileSide - 1) / kPxTileSide);
    result.tilesDown = int32_t((int64_t(size.height()) + kPxTileSide - 1) / kPxTileSide);
    if (int64_t(result.tilesAcross) * result.tilesDown > ecw::kMaxTiles)
        return std::nullopt;
    return result;
}

// The generation-3 line synthesis refuses levels of 2 pixels or less on a
// side; generation 2 decodes every level.
int32_t smallestDecodedSide(const MrSIDImage& image) {
    const auto* file = dynamic_cast<const DelegatingImage*>(&image);
    return file && file->isMG3() ? 3 : 1;
}

} // namespace

std::optional<SidLevel> levelForWidth(const MrSIDImage& image, int32_t requested) {
    if (requested == -1)
        return levelOf(0, image.dimensionsAtLevel(0));
    if (requested <= 0)
        return std::nullopt;
    const int32_t smallest = smallestDecodedSide(image);
    for (int32_t level = image.getNumLevels(); level >= MrSIDNavigator::minimumLevel; --level) {
        Dimensions size;
        try {
            size = image.dimensionsAtLevel(level);
        } catch (const GeometryException&) {
            return std::nullopt; // finer levels are larger still
        }
        // Full size and magnified levels stand whatever their size: a
        // level above them that the decoder refuses is passed over.
        const bool decodes = level <= 0 || (size.width() >= smallest && size.height() >= smallest);
        if (decodes && size.width() >= requested)
            return levelOf(level, size);
    }
    return std::nullopt;
}

} // namespace sid
