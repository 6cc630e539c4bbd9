/*
 * Builds the text of world files and raster registration tables for tests. Numbers go through a
 * stream fixed to the classic locale, so the decimal point does not depend on the process locale.
 * The stream uses a precision of 17, which is enough to read back any double exactly.
 */
#include "text_fixtures.h"

#include <locale>
#include <sstream>

namespace correlation_test {

namespace {

std::ostringstream classicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    return out;
}

} // namespace

std::string worldFileText(double a, double d, double b, double e, double c, double f,
                          const std::string& lineEnd) {
    auto out = classicStream();
    for (double value : {a, d, b, e, c, f})
        out << value << lineEnd;
    return out.str();
}

std::string tabFileText(const std::vector<TabPoint>& points, const std::string& type,
                        const std::string& imageFile) {
    auto out = classicStream();
    // Every table line ends in CR LF whatever the world file uses, and points are labelled "Pt 1",
    // "Pt 2" and so on in the order given.
    out << "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\n";
    out << "Definition Table\r\n  File \"" << imageFile << "\"\r\n  Type \"" << type << "\"\r\n";
    int label = 1;
    for (const TabPoint& p : points) {
        out << "  (" << p.x << "," << p.y << ") (" << p.column << "," << p.row << ") Label \"Pt "
            << label++ << "\",\r\n";
    }
    out << "  CoordSys Earth Projection 8, 104, \"m\", 9, 0, 0.9996, 500000, 0\r\n";
    out << "  Units \"m\"\r\n";
    return out.str();
}

} // namespace correlation_test
