/*
 * Reads PNG files as a source of rows in the library's own layout. init makes one pass over the
 * header only, without transforms, and picks a pixel type from the colour type and from how much
 * transparency the palette carries. restart opens a fresh PngPass with libpng transforms set, so
 * decoded rows match the format, and nextRow then reads one row per call. Interlaced files are
 * decoded whole on the first readRows into a buffer filter that serves every later request. A
 * libpng error jumps back to the setjmp of the small helper that made the call, and that helper
 * returns false.
 */
#include "png_source.h"

#include "px_attributes.h"
#include "px_no_throw.h"
#include "pxf_window.h"
#include "sequential_rows.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace {

// libpng state of one pass over the file. Every libpng call that can fail
// runs in a function of plain data with its own setjmp.
struct PngPass {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    // libpng's read and info structs are freed before the file they read from is closed. This also
    // tidies up after a pass that failed halfway, because each member is released only when it was
    // set.
    ~PngPass() {
        if (png)
            png_destroy_read_struct(&png, &info, nullptr);
        if (file)
            std::fclose(file);
    }
};

// libpng needs its error handler not to return; this one jumps to the setjmp most recently set on
// png's jump buffer, which belongs to the helper running at the time.
void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Header facts as the file stores them, before any transform: for example, bitDepth may still be
// 16 and channels may count an alpha channel.
struct PngLayout {
    uint32_t width, height;
    int colorType, bitDepth, interlace, channels;
    int transparent; // palette index, or -1
    bool expandAlpha;
    std::vector<uint8_t> palette;
};

// With applyTransforms false it stops after the header, which is what init needs. With true it
// also sets transforms so rows come out with 8-bit samples: one byte per palette index, RGBA when
// the palette needs alpha, grey with alpha turned into RGBA, and 1-bit grey left packed.
bool startPass(PngPass& p, const char* path, PngLayout& layout, bool applyTransforms) {
    p.file = std::fopen(path, "rb");
    if (!p.file)
        return false;
    p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!p.png)
        return false;
    p.info = png_create_info_struct(p.png);
    // Any libpng error in the calls below comes back here and returns false; the PngPass
    // destructor frees whatever was made.
    if (!p.info || setjmp(png_jmpbuf(p.png)))
        return false;
    png_init_io(p.png, p.file);
    png_set_user_limits(p.png, 0x7fffffff, 0x7fffffff);
    png_read_info(p.png, p.info);
    layout.width = png_get_image_width(p.png, p.info);
    layout.height = png_get_image_height(p.png, p.info);
    layout.colorType = png_get_color_type(p.png, p.info);
    layout.bitDepth = png_get_bit_depth(p.png, p.info);
    layout.interlace = png_get_interlace_type(p.png, p.info);
    layout.channels = png_get_channels(p.png, p.info);
    layout.transparent = -1;
    layout.expandAlpha = false;
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (!png_get_PLTE(p.png, p.info, &colours, &count))
            return false;
        // The palette always has 256 entries, and those the file leaves out stay black: a
        // 16-colour PLTE leaves entries 16 to 255 at 0,0,0.
        layout.palette.assign(256 * 3, 0);
        for (int i = 0; i < count && i < 256; ++i) {
            layout.palette[3 * i] = colours[i].red;
            layout.palette[3 * i + 1] = colours[i].green;
            layout.palette[3 * i + 2] = colours[i].blue;
        }
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        // The first entry with alpha 0 becomes the transparent index. For {255,0,255} the index is
        // 1 and no alpha band is made; for {0,0} or {255,128} the palette is expanded to RGBA.
        if (png_get_tRNS(p.png, p.info, &alphas, &alphaCount, nullptr)) {
            int clear = 0, partial = 0;
            for (int i = 0; i < alphaCount; ++i) {
                if (alphas[i] == 0 && clear++ == 0)
                    layout.transparent = i;
                else if (alphas[i] != 255)
                    ++partial;
            }
            // One fully transparent entry is kept as an index; anything
            // finer becomes an alpha band.
            if (clear > 1 || partial > 0) {
                layout.transparent = -1;
                layout.expandAlpha = true;
            }
        }
    }
    if (!applyTransforms)
        return true;
    if (layout.bitDepth == 16)
        png_set_strip_16(p.png);
    // With no alpha band, packing gives one byte per palette index of 1, 2 or 4 bits, which
    // matches the one-byte pixel type init chose.
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        if (layout.expandAlpha) {
            png_set_palette_to_rgb(p.png);
            png_set_tRNS_to_alpha(p.png);
        } else {
            png_set_packing(p.png);
        }
    } else if (layout.colorType == PNG_COLOR_TYPE_GRAY && layout.bitDepth > 1 &&
               layout.bitDepth < 8) {
        // 2- and 4-bit grey become one byte per pixel; 1-bit grey is left packed, most significant
        // bit first, as the one-bit type needs.
        png_set_expand_gray_1_2_4_to_8(p.png);
    } else if (layout.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(p.png);
    }
    // Interlace handling lets png_read_image combine the passes into whole rows.
    if (layout.interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(p.png);
    // After the update, png_get_rowbytes gives the transformed row size, which restart compares
    // with format_.rowBytes().
    png_read_update_info(p.png, p.info);
    return true;
}

bool readPngRow(PngPass& p, uint8_t* row) {
    if (setjmp(png_jmpbuf(p.png)))
        return false;
    png_read_row(p.png, row, nullptr);
    return true;
}

bool readPngImage(PngPass& p, uint8_t** rows) {
    if (setjmp(png_jmpbuf(p.png)))
        return false;
    png_read_image(p.png, rows);
    return true;
}

class PngSource final : public SequentialSource {
public:
    explicit PngSource(std::string path) : path_(std::move(path)) {}

    // The width and height are checked against INT32_MAX because PxSize stores them as int32_t.
    bool init() {
        PngPass pass;
        PngLayout layout{};
        if (!startPass(pass, path_.c_str(), layout, false) || layout.width > INT32_MAX ||
            layout.height > INT32_MAX)
            return false;
        PxFormat& f = format_;
        f.size = {int32_t(layout.width), int32_t(layout.height)};
        switch (layout.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            // Only 1-bit grey stays one-bit data. In PNG a grey value of 0 is black, hence
            // black-is-zero.
            f.pixelType = layout.bitDepth == 1 ? 1 : 2;
            f.colorSpaceId = layout.bitDepth == 1 ? 1 : 3;
            f.photometric = kPhotometricBlackIsZero;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            // A palette that needs alpha becomes four bytes per pixel, with no palette or
            // transparency index; otherwise the indices keep the palette and its single
            // transparent entry.
            f.pixelType = layout.expandAlpha ? 4 : 2;
            f.colorSpaceId = layout.expandAlpha ? 4 : 2;
            if (!layout.expandAlpha) {
                f.palette = layout.palette;
                f.transparencyIndex = layout.transparent;
            }
            break;
        case PNG_COLOR_TYPE_RGB:
            f.pixelType = 3;
            f.colorSpaceId = 4;
            break;
        default: // grey or RGB with alpha
            f.pixelType = 4;
            f.colorSpaceId = 4;
            break;
        }
        // In TIFF's ExtraSamples tag, 2 means unassociated alpha; the four-byte PNG types always
        // carry alpha.
        f.extraSampleKind = f.pixelType.code() == 4 ? 2 : 0;
        interlaced_ = layout.interlace != PNG_INTERLACE_NONE;
        // The size of a row as the file packs it, before transforms: 1000 RGB pixels at 8 bits
        // give (24000 + 7) / 8 = 3000 bytes, and 10 RGBA pixels at 16 bits give 80 bytes.
        storedRowBytes_ = (uint64_t(layout.width) * layout.channels * layout.bitDepth + 7) / 8;
        fileSize_ = fileSizeOf(path_);
        // The source is refused unless a working buffer of kPxTileSide rows fits the memory
        // budget.
        return format_.plausible() && pxBudgetedBytes(format_.rowBytes(), kPxTileSide);
    }

    const char* formatName() const override { return "PNG"; }
    const char* encodingName() const override { return "DEFLATE"; }
    // The transparency index is reported only when the palette kept one, that is, when no alpha
    // band was made.
    int getAttribute(int id, void* value) override {
        if (id == TransparencyIndex) {
            if (format_.transparencyIndex < 0)
                return 0;
            putIntegerAttribute(value, format_.transparencyIndex);
            return 1;
        }
        if (id == Compression) {
            putPointerAttribute(value, encodingName());
            return 1;
        }
        return answerLayoutAttribute(format_, id, value);
    }

    // whole_ is built once; a failed decode leaves it null, so a later call tries again.
    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        if (!interlaced_)
            return SequentialSource::readRows(y, count, out);
        // Interlaced passes need the whole image at once.
        if (!whole_ && !pxNoThrow([&] { return decodeWhole(); }, false))
            return false;
        return whole_->readRows(y, count, out);
    }

protected:
    // The new pass replaces any earlier one, which closes that pass's file. The row-size check
    // ensures each row nextRow writes has exactly format_.rowBytes() bytes.
    bool restart() override {
        pass_ = std::make_unique<PngPass>();
        PngLayout layout{};
        return startPass(*pass_, path_.c_str(), layout, true) &&
               png_get_rowbytes(pass_->png, pass_->info) == format_.rowBytes();
    }
    bool nextRow(uint8_t* row) override { return readPngRow(*pass_, row); }

private:
    // The deflate bound compares storedRowBytes_ with the most the file could inflate to divided
    // by height, so no multiplication can overflow; height is positive because init required
    // plausible(). Example: a 10240-byte file can inflate to at most 10,567,680 bytes, so a header
    // claiming 100000 rows of 3000 bytes is refused.
    bool decodeWhole() {
        const uint64_t bytes = pxBudgetedBytes(format_.rowBytes(), uint64_t(format_.size.height));
        // The image must fit in what the file's deflated data can hold
        // before its whole buffer is taken.
        const uint64_t height = uint64_t(format_.size.height);
        if (!bytes || storedRowBytes_ > pxMostInflated(fileSize_) / height || !restart())
            return false;
        auto buffer = std::make_shared<PxBuffer>();
        buffer->format = format_;
        buffer->bytes.resize(bytes);
        // Row pointers into one contiguous buffer let png_read_image place each interlace pass
        // directly.
        std::vector<uint8_t*> rows(size_t(format_.size.height));
        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = buffer->bytes.data() + y * format_.rowBytes();
        if (!readPngImage(*pass_, rows.data()))
            return false;
        whole_ = newBufferFilter(std::move(buffer));
        // Every later row comes from whole_, so the file and libpng state are let go.
        pass_.reset();
        return true;
    }

    std::string path_;
    bool interlaced_ = false;
    uint64_t storedRowBytes_ = 0; // a row as the file packs it
    uint64_t fileSize_ = 0;
    std::unique_ptr<PngPass> pass_;
    std::shared_ptr<PxfRep> whole_;
};

} // namespace

// Returns null when the header cannot be read or does not give a usable format.
std::shared_ptr<ImageSource> openPngSource(const std::string& path) {
    auto source = std::make_shared<PngSource>(path);
    return source->init() ? source : nullptr;
}
