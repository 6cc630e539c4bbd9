#pragma once

// Generation-3 files from the test-side writer, opened through a file
// stream as the plug-in opens them, decoded through a navigator into scene
// buffers, and what the writer says they must decode to.
#include "mg3_container.h"
#include "mg3_decoder.h"
#include "mg3_decoder_tool.h"
#include "mg3_file_writer.h"
#include "mg3_image.h"
#include "mg3_image_plane_source.h"
#include "mg3_image_reader.h"
#include "qm_fileStream.h"
#include "qm_mrsidNavigator.h"
#include "qm_streamAdapter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mg3test {

// A file of the bytes in a fresh temporary folder, removed with it.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

struct OpenedFile {
    explicit OpenedFile(const Bytes& bytes);

    TempFile file;
    Quillmark::FileStream stream;
    std::unique_ptr<Quillmark::MG3Image> image;
};

// The decoder tool over image 0 of a file, set up as the region decoder
// sets it up; status is the first failing step's.
struct OpenedTool {
    explicit OpenedTool(const Bytes& bytes);

    TempFile file;
    Quillmark::FileStream stream;
    Quillmark::StreamAdapter adapter;
    Quillmark::MG3StreamContainer container;
    std::unique_ptr<Quillmark::MG3DatabaseImageReader> reader;
    std::unique_ptr<Quillmark::MG3ImagePlaneSource> source;
    std::unique_ptr<Quillmark::MG3DecoderTool> tool;
    int status = -1;
};

// What a decoder delivered for one scene: every strip's rectangle and byte
// count, and the samples as band planes of the scene's size.
struct DecodedStrips {
    int status = -1; // first failing call's
    std::vector<Quillmark::MG3Rectangle> strips;
    std::vector<std::size_t> byteCounts;
    std::vector<Plane> planes;
};

// setStripHeight, sceneAtLevel, setScene, beginDecode, strips, endDecode.
DecodedStrips decodeStrips(Quillmark::MG3Decoder& decoder, std::int32_t level,
                           const Quillmark::MG3Rectangle& scene, std::int32_t stripHeight);

// Band planes of a decoded region (pixels the scene did not get stay 0).
struct Decoded {
    std::vector<Plane> planes;
    std::string failure; // text of what the decode threw
};

// The scene layout for an image: its own with 8-bit samples (scenes take
// what the colour transformers write).
Quillmark::PixelLayout sceneLayoutOf(const Quillmark::MG3Image& image);

// Planes of the image's samples as a scene of sceneLayoutOf shows them:
// converted with the dynamic range of the sample range, as the region
// decoder gives it to the scene.
std::vector<Plane> asScene(const std::vector<Plane>& planes, const Quillmark::MG3Image& image,
                           double minimum, double maximum);

// Decodes (x, y, width, height) at level through the navigator into a
// scene of that layout with rows per strip.
Decoded decodeRegion(Quillmark::MrSIDNavigator& navigator, std::int32_t level, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height,
                     std::int32_t rowsPerStrip);

// The image as it presents itself at a reduced level: the writer's expected
// level (of the stored level the presented one is), cut to the rectangle
// when the image has one, CMYK rebuilt as the decoder rebuilds it.
std::vector<Plane> presentedLevel(const Mg3ImageFile& image, const CoefficientPyramid& pyramid,
                                  unsigned level);

// The part (x, y, width, height) of planes; coordinates outside give fill.
std::vector<Plane> cutPlanes(const std::vector<Plane>& planes, std::int64_t x, std::int64_t y,
                             std::uint32_t width, std::uint32_t height, std::int32_t fill = 0);

// Each pixel repeated 2^k times across and down.
std::vector<Plane> magnifiedPlanes(const std::vector<Plane>& planes, unsigned k);

// Size at a reduced level: each level halves, rounding up.
std::uint32_t sizeAt(std::uint32_t size, unsigned level);

} // namespace mg3test
