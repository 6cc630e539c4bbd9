// Writes the CMYK characterisation tables of the decoding library
// (sidlib/transform/qm_cmykTables.cpp): the ink curves and the 7 x 7 x 7 x 7
// CMYK to CIE Lab grid.
//
//   cmyk_table_generator --write <file>   writes the tables (safely)
//   cmyk_table_generator --check <file>   exit status 0 when <file> holds
//                                         exactly what --write would write
//
// Printing model
// --------------
// Anchors: a handful of measured values are fixed; everything else follows
// from a small print model fitted to them.
//
// Ink curves. The C column and the shared M/Y/K column pass through the
// anchor rows (curveAnchors below) and are filled in between by monotone
// piecewise-cubic Hermite interpolation (Fritsch-Carlson slopes), rounded to
// the nearest integer. Both rise strictly from 0 at row 0 to 65535 at 255.
//
// Grid. Index i on an ink axis means the nominal coverage i / 5 (indices 0
// to 5; index 6 repeats index 5 so that the last cell has an upper
// neighbour). Colours are worked out in CIE XYZ relative to a D50 white:
//  - The eight Neugebauer primaries of C, M and Y (paper, the three inks,
//    the three overprints of two inks, all three) are the measured anchors.
//  - A mixture of C, M and Y is the Yule-Nielsen modified Neugebauer sum:
//    X^(1/n) = sum over the primaries of w_p X_p^(1/n) (likewise Y and Z),
//    with Demichel weights w_p from the effective coverages.
//  - Effective coverage adds a dot gain peaking at half coverage:
//    e(t) = t + g t (1 - t), the same for the three inks.
//  - Black acts as a neutral filter over the CMY mixture: XYZ is multiplied
//    by the luminance factor of the measured black ramp at that coverage, so
//    black alone runs linearly in L* from the paper to L* 0.
//  The Yule-Nielsen factor n and the gain g are fitted (grid search, least
//  CIE76 difference) to the measured 20 % cyan patch. The results are
//  encoded as 16-bit Lab (L* x 652.8, so paper white is 65280; a* and b*
//  x 256 + 32768) and every anchor is then stored exactly as measured.

#include "safe_file_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int measuredPoints = 6;
constexpr int gridPoints = 7;
constexpr double lStarScale = 652.8;
constexpr double abScale = 256.0;
constexpr double neutral = 32768.0;
constexpr double whiteX = 0.9642;
constexpr double whiteZ = 0.8249;

struct CurveAnchor {
    int row;
    double cyan;
    double others;
};

constexpr CurveAnchor curveAnchors[] = {
    {0, 0, 0},           {1, 194, 170},       {2, 390, 340},       {16, 3120, 2798},
    {32, 6322, 5668},    {64, 12970, 11704},  {96, 20032, 18178},  {127, 27368, 25018},
    {128, 27616, 25248}, {160, 35895, 33087}, {192, 45307, 42177}, {224, 56651, 53587},
    {254, 65517, 65409}, {255, 65535, 65535}};

using Lab16 = std::array<int, 3>;

struct GridAnchor {
    int c, m, y, k;
    Lab16 lab;
};

std::vector<GridAnchor> gridAnchors() {
    std::vector<GridAnchor> anchors = {
        {0, 0, 0, 0, {65280, 32768, 32768}}, {1, 0, 0, 0, {58624, 30976, 29440}},
        {5, 0, 0, 0, {40704, 24832, 20480}}, {0, 5, 0, 0, {31232, 54016, 32000}},
        {0, 0, 5, 0, {61440, 29184, 58368}}, {5, 5, 0, 0, {12032, 42752, 19456}},
        {5, 0, 5, 0, {35584, 12544, 41984}}, {0, 5, 5, 0, {30720, 51968, 45312}},
        {5, 5, 5, 0, {11520, 35072, 31488}}, {5, 5, 5, 5, {0, 32768, 32768}}};
    for (int k = 1; k < measuredPoints; ++k)
        anchors.push_back({0, 0, 0, k, {65280 - 13056 * k, 32768, 32768}});
    return anchors;
}

const GridAnchor& anchorAt(int c, int m, int y, int k) {
    static const std::vector<GridAnchor> anchors = gridAnchors();
    for (const GridAnchor& anchor : anchors)
        if (anchor.c == c && anchor.m == m && anchor.y == y && anchor.k == k)
            return anchor;
    std::fputs("cmyk_table_generator: missing anchor\n", stderr);
    std::exit(2);
}

// ---- Ink curves ----------------------------------------------------------

std::vector<int> monotoneCurve(double CurveAnchor::*column) {
    const size_t n = std::size(curveAnchors);
    std::vector<double> x(n), y(n), secant(n - 1), slope(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = curveAnchors[i].row;
        y[i] = curveAnchors[i].*column;
    }
    for (size_t i = 0; i + 1 < n; ++i)
        secant[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    slope[0] = secant[0];
    slope[n - 1] = secant[n - 2];
    for (size_t i = 1; i + 1 < n; ++i)
        slope[i] = secant[i - 1] * secant[i] <= 0 ? 0 : (secant[i - 1] + secant[i]) / 2;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double a = slope[i] / secant[i];
        const double b = slope[i + 1] / secant[i];
        const double length = std::hypot(a, b);
        if (length > 3) {
            slope[i] = 3 * a / length * secant[i];
            slope[i + 1] = 3 * b / length * secant[i];
        }
    }
    std::vector<int> curve(256);
    size_t segment = 0;
    for (int row = 0; row < 256; ++row) {
        while (segment + 2 < n && row > x[segment + 1])
            ++segment;
        const double h = x[segment + 1] - x[segment];
        const double t = (row - x[segment]) / h;
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double value =
            (2 * t3 - 3 * t2 + 1) * y[segment] + (t3 - 2 * t2 + t) * h * slope[segment] +
            (-2 * t3 + 3 * t2) * y[segment + 1] + (t3 - t2) * h * slope[segment + 1];
        curve[size_t(row)] = int(std::lround(value));
    }
    for (int row = 1; row < 256; ++row) {
        if (curve[size_t(row)] <= curve[size_t(row - 1)]) {
            std::fputs("cmyk_table_generator: curve not rising\n", stderr);
            std::exit(2);
        }
    }
    return curve;
}

// ---- Colour arithmetic ---------------------------------------------------

struct Xyz {
    double x, y, z;
};

double labInverse(double f) {
    constexpr double delta = 6.0 / 29.0;
    return f > delta ? f * f * f : 3 * delta * delta * (f - 4.0 / 29.0);
}

double labForward(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

Xyz xyzOfLab16(const Lab16& lab) {
    const double lStar = lab[0] / lStarScale;
    const double fy = (lStar + 16) / 116;
    const double fx = fy + (lab[1] - neutral) / abScale / 500;
    const double fz = fy - (lab[2] - neutral) / abScale / 200;
    return {labInverse(fx) * whiteX, labInverse(fy), labInverse(fz) * whiteZ};
}

std::array<double, 3> labOfXyz(const Xyz& xyz) {
    const double fx = labForward(xyz.x / whiteX);
    const double fy = labForward(xyz.y);
    const double fz = labForward(xyz.z / whiteZ);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Lab16 lab16OfXyz(const Xyz& xyz) {
    const std::array<double, 3> lab = labOfXyz(xyz);
    const auto encode = [](double value) {
        return int(std::lround(std::clamp(value, 0.0, 65535.0)));
    };
    return {encode(lab[0] * lStarScale), encode(lab[1] * abScale + neutral),
            encode(lab[2] * abScale + neutral)};
}

double deltaE(const Lab16& a, const Lab16& b) {
    const double dl = (a[0] - b[0]) / lStarScale;
    const double da = (a[1] - b[1]) / abScale;
    const double db = (a[2] - b[2]) / abScale;
    return std::sqrt(dl * dl + da * da + db * db);
}

// ---- Print model ---------------------------------------------------------

struct PrintModel {
    double yuleNielsen = 2.0;
    double gain = 0.0;

    double effectiveCoverage(int index) const {
        const double t = double(index) / (measuredPoints - 1);
        return std::clamp(t + gain * t * (1 - t), 0.0, 1.0);
    }

    // Yule-Nielsen Neugebauer mixture of C, M and Y.
    Xyz mixture(int c, int m, int y) const {
        const double coverage[3] = {effectiveCoverage(c), effectiveCoverage(m),
                                    effectiveCoverage(y)};
        const double exponent = 1 / yuleNielsen;
        Xyz sum{0, 0, 0};
        for (int primary = 0; primary < 8; ++primary) {
            double weight = 1;
            for (int ink = 0; ink < 3; ++ink)
                weight *= (primary >> ink & 1) ? coverage[ink] : 1 - coverage[ink];
            const Xyz p = xyzOfLab16(
                anchorAt(primary & 1 ? 5 : 0, primary & 2 ? 5 : 0, primary & 4 ? 5 : 0, 0).lab);
            sum.x += weight * std::pow(p.x, exponent);
            sum.y += weight * std::pow(p.y, exponent);
            sum.z += weight * std::pow(p.z, exponent);
        }
        return {std::pow(sum.x, yuleNielsen), std::pow(sum.y, yuleNielsen),
                std::pow(sum.z, yuleNielsen)};
    }

    // Luminance factor of black at index k: the measured ramp is linear in L*.
    static double blackFactor(int k) {
        const double lStar = 100.0 * (1 - double(k) / (measuredPoints - 1));
        return labInverse((lStar + 16) / 116);
    }

    Lab16 colour(int c, int m, int y, int k) const {
        const Xyz base = mixture(c, m, y);
        const double factor = blackFactor(k);
        return lab16OfXyz({base.x * factor, base.y * factor, base.z * factor});
    }
};

PrintModel fittedModel() {
    const Lab16& target = anchorAt(1, 0, 0, 0).lab;
    PrintModel best;
    double bestError = HUGE_VAL;
    for (int n = 100; n <= 400; n += 5) {
        for (int g = -500; g <= 1000; g += 5) {
            PrintModel model{n / 100.0, g / 1000.0};
            const double error = deltaE(model.colour(1, 0, 0, 0), target);
            if (error < bestError) {
                bestError = error;
                best = model;
            }
        }
    }
    return best;
}

// ---- Output --------------------------------------------------------------

std::string number(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string number(int value) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void appendRow(std::string& out, std::initializer_list<int> values) {
    out += "    {";
    bool first = true;
    for (int value : values) {
        if (!first)
            out += ", ";
        out += number(value);
        first = false;
    }
    out += "},\n";
}

std::string tablesSource() {
    const PrintModel model = fittedModel();
    const std::vector<int> cyan = monotoneCurve(&CurveAnchor::cyan);
    const std::vector<int> others = monotoneCurve(&CurveAnchor::others);

    std::string out;
    out += "// Generated by tools/cmyk_tables/cmyk_table_generator.cpp; do not edit.\n";
    out += "// Print model: Yule-Nielsen factor " + number(model.yuleNielsen) + ", dot gain " +
           number(model.gain) + ";\n";
    out +=
        "// model difference at the 20 % cyan patch: dE " +
        number(std::round(deltaE(model.colour(1, 0, 0, 0), anchorAt(1, 0, 0, 0).lab) * 100) / 100) +
        ".\n\n";
    out += "// clang-format off\n#include \"qm_cmykTables.h\"\n\nnamespace Quillmark {\n\n";
    out += "const uint16_t cmykCurveTable[256][4] = {\n";
    for (size_t row = 0; row < 256; ++row)
        appendRow(out, {cyan[row], others[row], others[row], others[row]});
    out += "};\n\n";
    out += "const uint16_t cmykLabGrid[cmykGridEntries][3] = {\n";
    const auto measured = [](int index) { return std::min(index, measuredPoints - 1); };
    for (int c = 0; c < gridPoints; ++c)
        for (int m = 0; m < gridPoints; ++m)
            for (int y = 0; y < gridPoints; ++y)
                for (int k = 0; k < gridPoints; ++k) {
                    const int mc = measured(c), mm = measured(m), my = measured(y),
                              mk = measured(k);
                    Lab16 lab = model.colour(mc, mm, my, mk);
                    for (const GridAnchor& anchor : gridAnchors())
                        if (anchor.c == mc && anchor.m == mm && anchor.y == my && anchor.k == mk)
                            lab = anchor.lab;
                    appendRow(out, {lab[0], lab[1], lab[2]});
                }
    out += "};\n\n} // namespace Quillmark\n";
    return out;
}

std::string fileContents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0)) {
        std::fputs("usage: cmyk_table_generator --write|--check <file>\n", stderr);
        return 2;
    }
    const std::string source = tablesSource();
    if (std::strcmp(argv[1], "--write") == 0)
        return pw::writeFileSafely(argv[2], source) ? 0 : 1;
    if (fileContents(argv[2]) != source) {
        std::fprintf(stderr, "cmyk_table_generator: %s differs from the generated tables\n",
                     argv[2]);
        return 1;
    }
    return 0;
}
