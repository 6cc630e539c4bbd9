// Every strip and tile of LZW files written by gdal_translate and tiffcp,
// from a varied set of pictures, decoded by the decoders of both modules as
// the host loads them and compared with libtiff's own decode; and libtiff's
// pixels of each encoded again to the very bytes stored.
#include "codec_runner.h"
#include "loaded_module.h"
#include "other_writers_suite.h"
#include "px_codec_interface.h"
#include "px_module_exports.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

using namespace lzwtest;

namespace {

// The suite base provides files_, the LZW files written by the other tools.
class OtherWritersFiles : public OtherWritersSuite<> {};

using NewCodec = PxCodecInterface* (*)(int, unsigned);

// Decodes every strile of every file with the module's decoders; adds a
// failure for each that differs from libtiff's.
void checkEveryStrile(const std::vector<WrittenFile>& files, NewCodec newCodec,
                      const std::string& module) {
    // Kind 1, variants 0 and 1: the plain and predictor TIFF LZW decoders, each reused for every
    // strile.
    const std::unique_ptr<PxCodecInterface> plain(newCodec(1, 0));
    const std::unique_ptr<PxCodecInterface> predictor(newCodec(1, 1));
    if (!plain || !predictor) {
        ADD_FAILURE() << module << " gives no TIFF LZW decoders";
        return;
    }
    size_t striles = 0, failures = 0;
    for (const WrittenFile& file : files) {
        for (const StoredStrile& s : libtiffStriles(file.path)) {
            ++striles;
            // The strile's predictor flag picks the decoder; the shape is width, bits per pixel
            // and rows.
            PxCodecInterface& decoder = s.predictor ? *predictor : *plain;
            const Decoded d =
                decodeRows(decoder, s.raw, {int(s.width), s.bitsPerPixel, int(s.rows)});
            // A strile passes only if decoding completes and every byte equals libtiff's decode.
            if (d.complete && d.bytes == s.pixels)
                continue;
            // Only the first 20 failures are reported in detail, but every one is counted for the
            // summary below.
            if (++failures <= 20)
                ADD_FAILURE() << module << ": " << file.what << ": "
                              << (s.tile ? "tile " : "strip ") << s.index << " (" << s.width
                              << " x " << s.rows << ", " << s.raw.size() << " bytes stored): "
                              << (d.complete
                                      ? "rows differ from libtiff's"
                                      : "ended after " + std::to_string(d.bytes.size()) + " of " +
                                            std::to_string(s.pixels.size()) + " bytes");
        }
    }
    EXPECT_EQ(failures, 0u) << module << ": of " << striles << " striles";
}

// The writers use libtiff's LZW, which the encoder matches byte for byte:
// libtiff's pixels of every strile encode to the stored bytes.
void checkEncoderOnEveryStrile(const std::vector<WrittenFile>& files, NewCodec newCodec) {
    // Kind 0 gives encoders; only the full module has them, so only it is passed here.
    const std::unique_ptr<PxCodecInterface> plain(newCodec(0, 0));
    const std::unique_ptr<PxCodecInterface> predictor(newCodec(0, 1));
    if (!plain || !predictor) {
        ADD_FAILURE() << "no TIFF LZW encoders";
        return;
    }
    size_t striles = 0, failures = 0;
    for (const WrittenFile& file : files) {
        for (const StoredStrile& s : libtiffStriles(file.path)) {
            ++striles;
            PxCodecInterface& encoder = s.predictor ? *predictor : *plain;
            const auto encoded =
                encodeRows(encoder, s.pixels, {int(s.width), s.bitsPerPixel, int(s.rows)});
            // An encoder that gives no output counts as a failure, like one whose bytes differ
            // from those stored.
            if (encoded && *encoded == s.raw)
                continue;
            if (++failures <= 20)
                ADD_FAILURE() << file.what << ": " << (s.tile ? "tile " : "strip ") << s.index
                              << " (" << s.width << " x " << s.rows
                              << "): " << (encoded ? std::to_string(encoded->size()) : "no")
                              << " bytes, " << s.raw.size() << " stored";
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << striles << " striles";
}

// Guards the suite's coverage: at least 75 files, 30 tiled, 20 with a predictor, 8 of one-row
// strips and 2000 striles; each file is classed by its first strile.
TEST_F(OtherWritersFiles, WritersMakeLzwFilesOfEveryKind) {
    ASSERT_GE(files_.size(), 75u);
    size_t tiled = 0, predicted = 0, oneRow = 0, striles = 0;
    for (const WrittenFile& file : files_) {
        const std::vector<StoredStrile> all = libtiffStriles(file.path);
        ASSERT_FALSE(all.empty()) << file.what;
        striles += all.size();
        tiled += all[0].tile;
        predicted += all[0].predictor;
        // Counts only strip files whose first strip is a single row and that have more than one
        // strip.
        oneRow += !all[0].tile && all[0].rows == 1 && all.size() > 1;
    }
    EXPECT_GE(tiled, 30u);
    EXPECT_GE(predicted, 20u);
    EXPECT_GE(oneRow, 8u);
    EXPECT_GE(striles, 2000u);
    std::printf("%zu files, %zu tiled, %zu with predictor, %zu of one-row strips; %zu striles\n",
                files_.size(), tiled, predicted, oneRow, striles);
}

TEST_F(OtherWritersFiles, BothModulesDecodeEveryStrileAsLibtiffDoes) {
    // Each module is loaded inside the loop and released at the end of its pass, so newCodec is
    // used only while its module is loaded.
    for (const char* name : {"pxlzwcod80", "pxlzwdec80"}) {
        LoadedModule module(productModulePath(name));
        ASSERT_TRUE(module.loaded()) << module.error();
        const auto newCodec = module.function<PxNewCodecInterfaceFn>("newPxCodecInterface");
        ASSERT_NE(newCodec, nullptr) << name;
        checkEveryStrile(files_, newCodec, name);
    }
}

TEST_F(OtherWritersFiles, EncoderWritesTheStoredBytesOfEveryStrile) {
    LoadedModule module(productModulePath("pxlzwcod80"));
    ASSERT_TRUE(module.loaded()) << module.error();
    const auto newCodec = module.function<PxNewCodecInterfaceFn>("newPxCodecInterface");
    ASSERT_NE(newCodec, nullptr);
    checkEncoderOnEveryStrile(files_, newCodec);
}

} // namespace
