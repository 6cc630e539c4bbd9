/*
 * Opens an image file and reads its georeferencing record into the image's pixel sizes, origin,
 * size, rotation, format name and corner footprint. OpenImage opens the input and stores the path
 * before LoadGeoReference runs. LoadGeoReference first resets all placement, then takes the pixel
 * size from the open input descriptor. It commits the record's values only after every check
 * passes, so a failed load leaves the image unplaced.
 */
#include "raster_image.h"

#include "geo_reference_loader.h"
#include "image_file_open.h"

#include <cmath>

namespace {

// Pi times 1/180, so 90 degrees becomes about 1.5708 radians.
constexpr double kRadiansPerDegree = 3.141592653589793 * 0.005555555555555556;

// Pixels per unit that give a usable pixel size.
bool isUsablePixelsPerUnit(double value) {
    // The reciprocal becomes the pixel size, so zero or a non-finite value would give an infinite
    // or undefined footprint.
    return std::isfinite(value) && value != 0;
}

// Checks all four corners after rotation, since a huge origin or size can overflow to infinity or
// NaN.
bool hasFiniteCorners(const CCornerQuad& quad) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(quad[i].x) || !std::isfinite(quad[i].y))
            return false;
    return true;
}

} // namespace

CRasterImage::CRasterImage() = default;

CRasterImage::~CRasterImage() = default;

// A failed open keeps the descriptor held before, because input_ is only assigned on success.
bool CRasterImage::OpenInput(const std::string& path) {
    PxFileDesc opened = OpenImageForReading(path);
    if (opened.isNull())
        return false;
    input_ = opened;
    return true;
}

// The path is stored only after the open succeeds. The result ignores LoadGeoReference, so an
// unplaced image still counts as opened.
bool CRasterImage::OpenImage(const std::string& path) {
    if (!IsExistingFile(path) || !OpenInput(path))
        return false;
    path_ = path;
    LoadGeoReference();
    return true;
}

void CRasterImage::ResetGeoReference() {
    geoReferenced_ = false;
    pixelSizeX_ = pixelSizeY_ = 0;
    originX_ = originY_ = 0;
    rotation_ = 0;
    footprint_.Clear();
    width_ = height_ = 0;
    formatName_.clear();
}

void CRasterImage::SetPixelSize(double x, double y) {
    pixelSizeX_ = x;
    pixelSizeY_ = y;
}

void CRasterImage::SetOrigin(double x, double y) {
    originX_ = x;
    originY_ = y;
}

bool CRasterImage::LoadGeoReference() {
    ResetGeoReference();
    if (!input_.isNull()) {
        const PxSize size = input_.size();
        width_ = size.width;
        height_ = size.height;
    }
    // Only the first source name the loader lists is read.
    CGeoReferenceLoader loader;
    const CorrelationNameList* sources = nullptr;
    if (!loader.Open(path_, sources) || sources->empty() || !loader.ReadRecord(sources->front()))
        return false;

    double pixelsPerUnitX = 0, pixelsPerUnitY = 0, originX = 0, originY = 0, degrees = 0;
    int32_t width = 0, height = 0;
    loader.GetPixelsPerUnit(pixelsPerUnitX, pixelsPerUnitY);
    loader.GetOrigin(originX, originY);
    loader.GetSize(width, height);
    loader.GetRotation(degrees);
    // A record without a usable scale places nothing: no footprint at all
    // rather than an infinite one.
    if (!isUsablePixelsPerUnit(pixelsPerUnitX) || !isUsablePixelsPerUnit(pixelsPerUnitY))
        return false;

    CCornerQuad footprint;
    // For example, 200 pixels per unit gives a pixel size of 0.005, so a width of 1000 puts the
    // right edge at originX + 5.
    const double pixelSizeX = 1 / pixelsPerUnitX;
    const double pixelSizeY = 1 / pixelsPerUnitY;
    const double rotation = degrees * kRadiansPerDegree;
    footprint.SetFromCorners(originX, originY, originX + width * pixelSizeX,
                             originY + height * pixelSizeY);
    if (rotation != 0)
        footprint.Rotate(rotation);
    if (!hasFiniteCorners(footprint))
        return false;

    // From here the record is committed as a whole. The record's width and height replace the ones
    // taken from the descriptor above.
    pixelSizeX_ = pixelSizeX;
    pixelSizeY_ = pixelSizeY;
    originX_ = originX;
    originY_ = originY;
    width_ = width;
    height_ = height;
    loader.GetFormatName(formatName_);
    rotation_ = rotation;
    footprint_ = footprint;
    geoReferenced_ = true;
    return true;
}
