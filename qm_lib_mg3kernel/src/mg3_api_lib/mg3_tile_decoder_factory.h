#pragma once

#include <cstdint>
#include <memory>

namespace Quillmark {

class MG3Decoder;
class Stream;

// Makes the decoder of a composite tile that is an embedded image: the byte
// range [start, end) of the stream holds the image's whole file.
class MG3TileDecoderFactory {
public:
    MG3TileDecoderFactory() = default;
    MG3TileDecoderFactory(const MG3TileDecoderFactory&) = delete;
    MG3TileDecoderFactory& operator=(const MG3TileDecoderFactory&) = delete;
    virtual ~MG3TileDecoderFactory() = default;

    // 0 with a decoder (owned by the caller); a non-zero status, or 0 with no
    // decoder, when none can be made.
    virtual int create(std::int64_t start, std::int64_t end,
                       std::unique_ptr<MG3Decoder>& decoder) = 0;
};

// The factory of embedded generation-2 tiles, over the image's stream (not
// owned): create makes an MG2TileDecoder over the range, reading through a
// duplicate of the stream of its own, and passes on the exceptions of the
// generation-2 image (a damaged or float tile).
class MG2TileDecoderFactory final : public MG3TileDecoderFactory {
public:
    explicit MG2TileDecoderFactory(Stream& stream) : stream_(&stream) {}

    int create(std::int64_t start, std::int64_t end, std::unique_ptr<MG3Decoder>& decoder) override;

    Stream& stream() const { return *stream_; }

private:
    Stream* stream_;
};

} // namespace Quillmark
