#pragma once

#include <optional>
#include <string>
#include <string_view>

// World files: six numbers A, D, B, E, C, F, one a line, mapping the centre
// of pixel (column i, row j, counted from the top-left pixel) to ground
// x = A i + B j + C, y = D i + E j + F. Shared by everything that writes or
// reads them, so that a write followed by a read gives back what was written.
namespace pw {

struct WorldFileTerms {
    double a = 0, d = 0, b = 0, e = 0, c = 0, f = 0; // in file order
};

// Where an image lies: its lower-left corner, the ground size of a pixel
// along its columns and rows, and its rotation counter-clockwise about the
// lower-left corner.
struct WorldFileGeometry {
    double originX = 0;
    double originY = 0;
    double pixelSizeX = 0;
    double pixelSizeY = 0;
    double rotationDegrees = 0;
};

// The terms of an image `heightPixels` rows high (a fraction is allowed for
// scaled outputs): A = sx cos a, D = sx sin a, B = sy sin a, E = -sy cos a,
// C and F the centre of the upper-left pixel.
WorldFileTerms worldFileTerms(double originX, double originY, double pixelSizeX, double pixelSizeY,
                              double rotationRadians, double heightPixels);

// True when the terms place no image: the column or the row step is zero
// (a pixel size of 0), or neither step moves along x, or neither along y.
bool isDegenerate(const WorldFileTerms& terms);

// True when the terms mirror the image: with y up and rows counted down, an
// unmirrored image turns the row step clockwise from the column step. Pixel
// sizes and a rotation cannot hold a mirrored image.
bool isMirrored(const WorldFileTerms& terms);

// The inverse of worldFileTerms: lower-left corner, pixel sizes (the lengths
// of the column and row steps) and the rotation of the column step, from
// about -45 up to 315 degrees. Nothing for degenerate or mirrored terms and for terms or
// results that are not finite.
std::optional<WorldFileGeometry> worldFileGeometry(const WorldFileTerms& terms,
                                                   double heightPixels);

// Six lines of 37 characters, each number right-aligned with 14 decimals,
// then a line feed: 228 bytes. Nothing when a term is not finite or needs
// more than 37 characters (10^21 and beyond).
inline constexpr size_t kWorldFileSize = 228;
std::optional<std::string> formatWorldFile(const WorldFileTerms& terms);

// The numbers at the start of the first six lines that are not blank; text
// after a number on its line is ignored. A comma before any point on a line
// is a decimal comma. Nothing when a line is missing or does not start with
// a finite number.
std::optional<WorldFileTerms> parseWorldFile(std::string_view text);

// Formats and writes the file safely: the old file stays as it was unless
// the new one was written completely.
bool writeWorldFile(const std::string& path, const WorldFileTerms& terms);

} // namespace pw
