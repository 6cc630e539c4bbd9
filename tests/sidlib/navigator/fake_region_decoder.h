#pragma once

#include "fake_image.h"
#include "qm_dimensions.h"
#include "qm_imageDecoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Quillmark::test {

// What a FakeRegionDecoder was asked to do.
struct DecoderLog {
    std::vector<std::string> calls;
    int32_t level = 0;
    SupportRectangle region;
    Dimensions sceneSize;
    bool sceneWasDecoding = false;
    QM_ProcessCallbacks* callbacks = nullptr;
    int destroyed = 0;
};

// A decoder that logs its calls and fails at one step on request.
class FakeRegionDecoder : public RegionDecoder {
public:
    enum class Step { none, initialize, decode, finish };
    static constexpr int32_t ownLevel = 7;

    FakeRegionDecoder(DecoderLog& log, bool acceptsLevel, bool acceptsMagnification);
    ~FakeRegionDecoder() override;

    void initialize() override;
    // Logs what it was handed, asks whether to stop and reports progress 1.
    void decode(SceneBuffer& scene) override;
    void finish() override;

    Step failAt = Step::none;
    bool finishFails = false;

private:
    void failAtStep(Step step) const;

    DecoderLog& log_;
};

// A fake image whose region decoders come from a factory.
class DecodingImage : public FakeImage {
public:
    using Factory = std::function<std::unique_ptr<RegionDecoder>()>;

    DecodingImage(const ImageShape& shape, Factory factory)
        : FakeImage(shape), factory_(std::move(factory)) {}

    std::unique_ptr<RegionDecoder> createRegionDecoder() override {
        ++created;
        return factory_();
    }

    int created = 0;

private:
    Factory factory_;
};

} // namespace Quillmark::test
