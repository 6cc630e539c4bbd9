/*
 * Decodes JPEG files through libjpeg, one row at a time. init runs a header-only pass to learn the
 * size and colour, then drops it. restart opens a fresh pass with decoding started, and nextRow
 * reads from it. libjpeg errors longjmp back to the setjmp in startJpeg or readJpegRow, which then
 * answer false; JpegPass's destructor frees the decoder and closes the file.
 */
#include "jpeg_source.h"

#include "px_attributes.h"
#include "sequential_rows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <limits>

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info) {
    // The cast holds because manager is the first member of JpegError and d.err points at it.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void onJpegMessage(j_common_ptr) {}

// libjpeg state of one pass over the file; every call that can fail runs
// in a function of plain data with its own setjmp.
struct JpegPass {
    JpegPass() {
        d.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = onJpegError;
        error.manager.output_message = onJpegMessage;
        jpeg_create_decompress(&d);
    }
    ~JpegPass() {
        jpeg_destroy_decompress(&d);
        if (file)
            std::fclose(file);
    }
    jpeg_decompress_struct d;
    JpegError error;
    std::FILE* file = nullptr;
};

bool startJpeg(JpegPass& p, const char* path, bool decompress) {
    p.file = std::fopen(path, "rb");
    // The file is opened before setjmp, so the destructor closes it however the pass ends.
    if (!p.file || setjmp(p.error.jump))
        return false;
    jpeg_stdio_src(&p.d, p.file);
    jpeg_read_header(&p.d, TRUE);
    // Multi-scan files take buffers for the whole image when decoding
    // starts; more than the budget fails then instead of being taken.
    p.d.mem->max_memory_to_use =
        static_cast<long>(std::min<uint64_t>(pxMemoryBudget(), std::numeric_limits<long>::max()));
    // CMYK and YCCK files are refused. libjpeg converts the others to grey for one component and
    // to RGB otherwise.
    if (p.d.jpeg_color_space == JCS_CMYK || p.d.jpeg_color_space == JCS_YCCK)
        return false;
    p.d.out_color_space = p.d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    if (decompress)
        jpeg_start_decompress(&p.d);
    return true;
}

bool readJpegRow(JpegPass& p, uint8_t* row) {
    if (setjmp(p.error.jump))
        return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&p.d, rows, 1) == 1;
}

class JpegSource final : public SequentialSource {
public:
    explicit JpegSource(std::string path) : path_(std::move(path)) {}

    bool init() {
        JpegPass pass;
        // image_width and image_height are unsigned, so values above INT32_MAX are refused before
        // the cast to int32_t.
        if (!startJpeg(pass, path_.c_str(), false) || pass.d.image_width > INT32_MAX ||
            pass.d.image_height > INT32_MAX)
            return false;
        format_.size = {int32_t(pass.d.image_width), int32_t(pass.d.image_height)};
        const bool grey = pass.d.out_color_space == JCS_GRAYSCALE;
        format_.pixelType = grey ? 2 : 3;
        format_.colorSpaceId = grey ? 3 : 4;
        return format_.plausible() && pxBudgetedBytes(format_.rowBytes(), kPxTileSide);
    }

    const char* formatName() const override { return "JFIF"; }
    const char* encodingName() const override { return "JPEG"; }
    int getAttribute(int id, void* value) override {
        if (id == Compression) {
            putPointerAttribute(value, encodingName());
            return 1;
        }
        return answerLayoutAttribute(format_, id, value);
    }

protected:
    bool restart() override {
        pass_ = std::make_unique<JpegPass>();
        // Each restart replaces the previous pass and closes its file. The decoded row must be
        // exactly rowBytes long (100 RGB pixels give 300 bytes), because nextRow hands libjpeg the
        // caller's row as it is.
        return startJpeg(*pass_, path_.c_str(), true) &&
               uint64_t(pass_->d.output_width) * pass_->d.output_components == format_.rowBytes();
    }
    bool nextRow(uint8_t* row) override { return readJpegRow(*pass_, row); }

private:
    std::string path_;
    std::unique_ptr<JpegPass> pass_;
};

} // namespace

std::shared_ptr<ImageSource> openJpegSource(const std::string& path) {
    auto source = std::make_shared<JpegSource>(path);
    return source->init() ? source : nullptr;
}
