// The two modules as the host loads them.
#include "codec_runner.h"
#include "libtiff_lzw.h"
#include "loaded_module.h"
#include "module_symbols.h"
#include "px_codec_interface.h"
#include "px_module_exports.h"
#include "sample_images.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lzwtest;

namespace {

// Loads a product module by name and resolves its two exported entry points; ready() is true only
// when both were found, and identify() and codec() call through them unchecked, so they are usable
// only after ready().
class CodecModule {
public:
    // path_ is declared before module_, so it is initialised first and module_ is built from the
    // finished path; swapping the two member declarations would hand the loader an unconstructed
    // string.
    explicit CodecModule(const std::string& name) : path_(productModulePath(name)), module_(path_) {
        identify_ = module_.function<PxModuleIdentifyFn>("moduleIdentify");
        newCodec_ = module_.function<PxNewCodecInterfaceFn>("newPxCodecInterface");
    }
    bool ready() const { return identify_ && newCodec_; }
    std::string error() const { return module_.error(); }
    const std::string& path() const { return path_; }
    const char* identify(int index) const { return identify_(index); }
    // The caller owns the returned codec; a null from the factory stays a null unique_ptr, which
    // the tests compare against nullptr.
    std::unique_ptr<PxCodecInterface> codec(int kind, unsigned variant) const {
        return std::unique_ptr<PxCodecInterface>(newCodec_(kind, variant));
    }

private:
    std::string path_;
    LoadedModule module_;
    PxModuleIdentifyFn identify_ = nullptr;
    PxNewCodecInterfaceFn newCodec_ = nullptr;
};

// Each test stops in SetUp, with the loader's error text, unless both modules load and export both
// entry points.
class LzwModules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(full_.ready()) << full_.error();
        ASSERT_TRUE(decoderOnly_.ready()) << decoderOnly_.error();
    }
    CodecModule full_{"pxlzwcod80"};
    CodecModule decoderOnly_{"pxlzwdec80"};
};

// Indexed by variant: the factories are expected to name variant v as kNames[v], for v from 0 to
// 3.
const char* const kNames[] = {"TIFF LZW", "TIFF LZW PREDICTOR", "LZW", "LZW LSB-TO-MSB"};

} // namespace

// Indices 0 and 1 name the module's kinds; the two modules differ only in index 1, and any other
// index gives null.
TEST_F(LzwModules, IdentifyTheirKinds) {
    EXPECT_STREQ(full_.identify(0), "PX Image Codec Service");
    EXPECT_STREQ(full_.identify(1), "PX Image Codec");
    EXPECT_EQ(full_.identify(2), nullptr);
    EXPECT_EQ(full_.identify(-1), nullptr);
    EXPECT_STREQ(decoderOnly_.identify(0), "PX Image Codec Service");
    EXPECT_STREQ(decoderOnly_.identify(1), "PX Image Decoder");
    EXPECT_EQ(decoderOnly_.identify(2), nullptr);
}

// Kind 1 asks for a decoder, which both modules give for every variant 0 to 3; encoders exist only
// in the full module and only for variants 0 to 2.
TEST_F(LzwModules, FactoriesGiveTheVariantTable) {
    for (unsigned v = 0; v < 4; ++v) {
        for (const CodecModule* m : {&full_, &decoderOnly_}) {
            const auto decoder = m->codec(1, v);
            ASSERT_NE(decoder, nullptr) << m->path() << " " << v;
            EXPECT_STREQ(decoder->name(), kNames[v]);
            EXPECT_EQ(decoder->isDecoder(), 1);
            EXPECT_EQ(decoder->maxOutputSize(100), 0);
            EXPECT_EQ(decoder->extra9(7), 1);
        }
        // Any kind but 1 asks for an encoder; the decoder-only module has none.
        for (const int kind : {0, 2, -1}) {
            const auto encoder = full_.codec(kind, v);
            // Variant 3, "LZW LSB-TO-MSB", has no encoder for any kind.
            if (v == 3) {
                EXPECT_EQ(encoder, nullptr) << kind;
            } else {
                ASSERT_NE(encoder, nullptr) << kind << " " << v;
                EXPECT_STREQ(encoder->name(), kNames[v]);
                EXPECT_EQ(encoder->isDecoder(), 0);
                EXPECT_EQ(encoder->extra9(7), 1);
            }
            EXPECT_EQ(decoderOnly_.codec(kind, v), nullptr) << kind << " " << v;
        }
    }
    // Variants past the table, including the largest unsigned value, give no codec of either
    // direction in either module.
    for (const unsigned v : {4u, 5u, 0xffffffffu}) {
        EXPECT_EQ(full_.codec(1, v), nullptr);
        EXPECT_EQ(full_.codec(0, v), nullptr);
        EXPECT_EQ(decoderOnly_.codec(1, v), nullptr);
    }
}

TEST_F(LzwModules, CloneKeepsDirectionAndVariant) {
    const auto encoder = full_.codec(0, 1);
    ASSERT_NE(encoder, nullptr);
    const std::unique_ptr<PxCodecInterface> copy(encoder->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name(), "TIFF LZW PREDICTOR");
    EXPECT_EQ(copy->isDecoder(), 0);
    const auto decoder = decoderOnly_.codec(1, 2);
    ASSERT_NE(decoder, nullptr);
    const std::unique_ptr<PxCodecInterface> decoderCopy(decoder->clone());
    ASSERT_NE(decoderCopy, nullptr);
    EXPECT_STREQ(decoderCopy->name(), "LZW");
    EXPECT_EQ(decoderCopy->isDecoder(), 1);
}

// A 640 x 50 RGB image of 8-bit samples, so 24 bits a pixel, encoded by libtiff with its
// predictor, is decoded by the predictor variant (1) of each module.
TEST_F(LzwModules, BothModulesDecodeToTheSameRows) {
    const StripLayout layout{640, 50, 3, 8, true};
    const std::vector<uint8_t> pixels = imageLikeBytes(640, 50, 3, 17);
    const std::vector<uint8_t> strip = libtiffEncodeStrip(layout, pixels);
    const RowShape shape{640, 24, 50};
    const auto a = full_.codec(1, 1);
    const auto b = decoderOnly_.codec(1, 1);
    ASSERT_TRUE(a && b);
    const Decoded fromFull = decodeRows(*a, strip, shape);
    const Decoded fromDecoderOnly = decodeRows(*b, strip, shape);
    EXPECT_TRUE(fromFull.complete);
    EXPECT_EQ(fromFull.bytes, pixels);
    EXPECT_EQ(fromDecoderOnly.bytes, fromFull.bytes);

    // And the full module's encoder round-trips through the decoder-only one.
    const auto encoder = full_.codec(0, 1);
    ASSERT_NE(encoder, nullptr);
    const auto encoded = encodeRows(*encoder, pixels, shape);
    ASSERT_TRUE(encoded.has_value());
    // The encoder matches libtiff byte for byte, not just in decoded content.
    EXPECT_EQ(*encoded, strip);
    EXPECT_EQ(decodeRows(*b, *encoded, shape).bytes, pixels);
}

// Each module's defined dynamic symbols are exactly the two entry points, nothing more.
TEST(LzwModuleBuild, ExportOnlyTheirEntryPoints) {
    const std::set<std::string> entryPoints{"moduleIdentify", "newPxCodecInterface"};
    EXPECT_EQ(definedDynamicSymbols(productModulePath("pxlzwcod80")), entryPoints);
    EXPECT_EQ(definedDynamicSymbols(productModulePath("pxlzwdec80")), entryPoints);
}
