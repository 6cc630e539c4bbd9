/*
 * Helpers shared by the decoder tests write encoded bytes to a temporary file and open it, either
 * as an image or as the chain of container, reader, plane source and decoder tool. They drive an
 * MG3Decoder strip by strip, or a navigator into a scene buffer, and unpack the band-interleaved
 * samples into one Plane per band. Expected planes are built by cutting, magnifying, halving sizes
 * per level, mapping deep samples to 8-bit scenes, and rebuilding a presented level from a
 * coefficient pyramid. Each step chain stops at its first nonzero status, and a navigator failure
 * comes back as the exception's text instead of being thrown.
 */
#include "decode_fixture.h"

#include "forward_colour.h"
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace mg3test {

using namespace Quillmark;

// mkdtemp gives each file its own folder, so tests running side by side never share a path; if no
// folder can be made the constructor throws and no file is written.
TempFile::TempFile(const Bytes& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pwmg3dec-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of the pattern in place, which is why the buffer is
    // passed by data() and then kept as the folder name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    path_ = folder_ + "/image.sid";
    writeBytesToFile(path_, bytes);
}

// Removes the folder together with the file inside it; the error_code overload keeps a failed
// removal from throwing out of the destructor.
TempFile::~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// A failed open is only recorded as a test failure, and the image is still built on the stream.
OpenedFile::OpenedFile(const Bytes& bytes) : file(bytes) {
    const FileSpecification spec(file.path().c_str());
    EXPECT_TRUE(stream.open(spec.path(), "rb", nullptr));
    image = std::make_unique<MG3Image>(stream);
}

// Opens each layer on top of the one before: container, reader, plane source, then tool. status
// keeps the first nonzero result, and every later pointer stays null, so callers must check status
// before using reader, source or tool.
OpenedTool::OpenedTool(const Bytes& bytes)
    : file(bytes), stream(FileSpecification(file.path().c_str()), "rb"), adapter(&stream, false),
      container(adapter) {
    EXPECT_TRUE(stream.isOpen());
    if ((status = container.open()) != 0)
        return;
    reader = std::make_unique<MG3DatabaseImageReader>(container, 0, false);
    if ((status = reader->open()) != 0)
        return;
    source = std::make_unique<MG3ImagePlaneSource>(*reader);
    if ((status = source->open()) != 0)
        return;
    tool = std::make_unique<MG3DecoderTool>(*source);
    // status ends as the tool's initialize result once every earlier step returned 0.
    status = tool->initialize();
}

// Returns with its status unchanged and no planes when the strip height is refused. Otherwise each
// strip's samples are interleaved by band, with bytes per sample each; for a strip 3 wide with 2
// bands of 1 byte, sample y=1, x=2, band 1 sits at ((1*3+2)*2+1)*1 = 11. Strips are stacked from
// the top of the planes, and each one's rectangle and byte count is kept.
DecodedStrips decodeStrips(MG3Decoder& decoder, std::int32_t level, const MG3Rectangle& scene,
                           std::int32_t stripHeight) {
    DecodedStrips result;
    if (!decoder.setStripHeight(stripHeight))
        return result;
    MG3Rectangle all{};
    // Only the status of this whole-image query is used: a nonzero result ends the call before the
    // scene is set.
    if ((result.status = decoder.sceneAtLevel(
             {0, 0, decoder.getWidth() - 1, decoder.getHeight() - 1}, level, all)) != 0)
        return result;
    if ((result.status = decoder.setScene(scene, level)) != 0)
        return result;
    if ((result.status = decoder.beginDecode()) != 0)
        return result;
    const unsigned bands = static_cast<unsigned>(decoder.getNumBands());
    const unsigned bytes = decoder.getBytesPerSample();
    const std::uint32_t width = static_cast<std::uint32_t>(scene.x1 - scene.x0 + 1);
    const std::uint32_t height = static_cast<std::uint32_t>(scene.y1 - scene.y0 + 1);
    result.planes.assign(bands, Plane(width, height));
    std::uint32_t row = 0;
    while (decoder.hasMoreStrips()) {
        MG3Rectangle strip{};
        const std::uint8_t* samples = nullptr;
        std::size_t count = 0;
        // endDecode is still called after a failed strip, but the strip's status, not endDecode's,
        // is what gets returned.
        if ((result.status = decoder.decodeNextStrip(strip, samples, count)) != 0) {
            decoder.endDecode();
            return result;
        }
        result.strips.push_back(strip);
        result.byteCounts.push_back(count);
        const std::uint32_t w = static_cast<std::uint32_t>(strip.x1 - strip.x0 + 1);
        const std::uint32_t h = static_cast<std::uint32_t>(strip.y1 - strip.y0 + 1);
        // Every strip must carry exactly width times height times bands times bytes per sample.
        EXPECT_EQ(count, std::size_t{w} * h * bands * bytes);
        EXPECT_LE(w, width);
        // Rows past the scene height and columns past its width are skipped, so an oversized strip
        // cannot write outside the planes.
        for (std::uint32_t y = 0; y < h && row + y < height; ++y)
            for (std::uint32_t x = 0; x < w && x < width; ++x)
                for (unsigned b = 0; b < bands; ++b) {
                    const std::uint8_t* s =
                        samples + ((std::size_t{y} * w + x) * bands + b) * bytes;
                    // One-byte samples are read directly; two-byte samples are copied whole in
                    // native byte order.
                    std::uint16_t v = s[0];
                    if (bytes == 2)
                        std::memcpy(&v, s, 2);
                    result.planes[b].at(x, row + y) = v;
                }
        row += h;
    }
    result.status = decoder.endDecode();
    return result;
}

// The image's own layout, but with 8-bit unsigned samples, so a deep image is shown in bytes.
PixelLayout sceneLayoutOf(const MG3Image& image) {
    PixelLayout layout = image.pixelLayout();
    layout.setSampleType(SampleType::uint8);
    layout.setBitsPerSample(8);
    return layout;
}

// Maps planes of a deep image to the bytes a scene buffer shows for the window from minimum to
// maximum; 8-bit images and empty input come back unchanged. For minimum 0 and maximum 4095, the
// window is 4096 and the level is 2048.
std::vector<Plane> asScene(const std::vector<Plane>& planes, const MG3Image& image, double minimum,
                           double maximum) {
    const PixelLayout source = image.pixelLayout();
    if (source.sampleType() == SampleType::uint8 || planes.empty())
        return planes;
    const std::uint32_t width = planes[0].width, height = planes[0].height;
    const std::size_t bands = planes.size();
    // The planes are packed as interleaved 16-bit samples, the form the import reads; each value
    // is cast to 16 bits.
    std::vector<std::uint16_t> samples(std::size_t{width} * height * bands);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        for (std::size_t b = 0; b < bands; ++b)
            samples[i * bands + b] = static_cast<std::uint16_t>(planes[b].samples[i]);
    SceneBuffer scene(sceneLayoutOf(image));
    scene.setRegionSize(Dimensions(std::int32_t(width), std::int32_t(height)));
    // One strip holds every row, so a single import fills the whole scene.
    scene.setRowsPerStrip(std::int32_t(height));
    const double window = maximum - minimum + 1;
    const double level = minimum + window * 0.5;
    scene.setSourceWindow(float(window));
    scene.setSourceLevel(float(level));
    scene.beginDecode();
    // Row stride in bytes: width times bands times two bytes per sample.
    scene.importSamples(samples.data(), Dimensions(std::int32_t(width), std::int32_t(height)),
                        std::int64_t{width} * std::int64_t(bands) * 2, source, SupportPoint());
    scene.endDecode();
    std::vector<Plane> out(bands, Plane(width, height));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t b = 0; b < bands; ++b)
                out[b].at(x, y) = scene.pixelAddress(x, y)[b];
    return out;
}

// Points the navigator at the level and at a region whose top-left corner is x, y, then decodes
// into a fresh scene. An Exception is returned as failure text with no planes, and the sample
// width follows the layout's sample type.
Decoded decodeRegion(MrSIDNavigator& navigator, std::int32_t level, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height, std::int32_t rowsPerStrip) {
    Decoded result;
    const PixelLayout layout = sceneLayoutOf(dynamic_cast<const MG3Image&>(navigator.image()));
    navigator.setLevel(level);
    navigator.resize(width, height, Anchor::topLeft);
    navigator.moveTo(x, y, Anchor::topLeft);
    SceneBuffer scene(layout);
    scene.setRowsPerStrip(rowsPerStrip);
    try {
        navigator.decode(scene);
    } catch (const Exception& e) {
        // The text may be null, so a fixed word is stored in its place.
        result.failure = e.text() ? e.text() : "(no text)";
        return result;
    }
    const unsigned bands = static_cast<unsigned>(layout.bandCount());
    const bool words = layout.sampleType() == SampleType::uint16;
    result.planes.assign(
        bands, Plane(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
    for (std::int32_t row = 0; row < height; ++row)
        for (std::int32_t column = 0; column < width; ++column) {
            const std::uint8_t* pixel = scene.pixelAddress(column, row);
            for (unsigned b = 0; b < bands; ++b) {
                std::int32_t v = 0;
                if (words) {
                    std::uint16_t s;
                    std::memcpy(&s, pixel + 2 * b, 2);
                    v = s;
                } else {
                    v = pixel[b];
                }
                result.planes[b].at(static_cast<std::uint32_t>(column),
                                    static_cast<std::uint32_t>(row)) = v;
            }
        }
    return result;
}

// Halves the size once per level, rounding up: 45 becomes 23 and then 12. 64-bit arithmetic keeps
// n + 1 from overflowing at the largest 32-bit size.
std::uint32_t sizeAt(std::uint32_t size, unsigned level) {
    std::uint64_t n = size;
    for (unsigned i = 0; i < level; ++i)
        n = (n + 1) / 2;
    return static_cast<std::uint32_t>(n);
}

// Parts of the cut that lie outside the source keep fill; with x = -5, output columns 0 to 4 stay
// fill and column 5 reads source column 0.
std::vector<Plane> cutPlanes(const std::vector<Plane>& planes, std::int64_t x, std::int64_t y,
                             std::uint32_t width, std::uint32_t height, std::int32_t fill) {
    std::vector<Plane> out(planes.size(), Plane(width, height, fill));
    for (std::size_t b = 0; b < planes.size(); ++b)
        for (std::uint32_t row = 0; row < height; ++row)
            for (std::uint32_t column = 0; column < width; ++column) {
                const std::int64_t sx = x + column, sy = y + row;
                if (sx >= 0 && sy >= 0 && sx < planes[b].width && sy < planes[b].height)
                    out[b].at(column, row) = planes[b].at(static_cast<std::uint32_t>(sx),
                                                          static_cast<std::uint32_t>(sy));
            }
    return out;
}

// Repeats each pixel 2^k times in each direction; with k = 1, a 90 x 54 plane becomes 180 x 108,
// and output (3, 5) reads input (1, 2).
std::vector<Plane> magnifiedPlanes(const std::vector<Plane>& planes, unsigned k) {
    std::vector<Plane> out;
    for (const Plane& p : planes) {
        Plane m(p.width << k, p.height << k);
        for (std::uint32_t y = 0; y < m.height; ++y)
            for (std::uint32_t x = 0; x < m.width; ++x)
                m.at(x, y) = p.at(x >> k, y >> k);
        out.push_back(std::move(m));
    }
    return out;
}

// The pyramid is decoded at the level plus the rectangle's level offset, if there is one. For a
// rectangle, the result is then cut at its corner shifted down by the level, to the presented size
// halved by sizeAt.
std::vector<Plane> presentedLevel(const Mg3ImageFile& image, const CoefficientPyramid& pyramid,
                                  unsigned level) {
    const unsigned offset = image.rectangle ? image.rectangle->levelOffset : 0;
    const bool cmyk = imageHeader(image).colourType == kColourCmyk && image.bands >= 4;
    // CMYK is rebuilt before the samples are limited to their range.
    std::vector<Plane> stored =
        cmyk ? referenceDecode(pyramid, decodedSubbands(pyramid, image.coding), level + offset,
                               false)
             : expectedLevel(pyramid, level + offset, image.coding);
    // CMYK samples are rebuilt one pixel at a time and limited to sampleMin and sampleMax, which
    // default to 255 or 65535 by bit depth; transform type 16 selects the undercolour rebuild.
    if (cmyk) {
        const std::int32_t minimum = image.sampleMin.value_or(0);
        const std::int32_t maximum =
            image.sampleMax.value_or(image.bitsPerSample == 8 ? 255 : 65535);
        const bool undercolour = image.transformType == 16;
        for (std::size_t i = 0; i < stored[0].samples.size(); ++i) {
            const Quad q = reconstructCmyk({stored[0].samples[i], stored[1].samples[i],
                                            stored[2].samples[i], stored[3].samples[i]},
                                           minimum, maximum, undercolour);
            stored[0].samples[i] = q.c;
            stored[1].samples[i] = q.m;
            stored[2].samples[i] = q.y;
            stored[3].samples[i] = q.k;
        }
    }
    if (!image.rectangle)
        return stored;
    // The shift rounds the corner down while sizeAt rounds sizes up, so a cut can reach past the
    // stored planes and keep the default fill there.
    const std::int64_t x0 = image.rectangle->x0 >> level;
    const std::int64_t y0 = image.rectangle->y0 >> level;
    return cutPlanes(stored, x0, y0, sizeAt(presentedWidth(image), level),
                     sizeAt(presentedHeight(image), level));
}

} // namespace mg3test
