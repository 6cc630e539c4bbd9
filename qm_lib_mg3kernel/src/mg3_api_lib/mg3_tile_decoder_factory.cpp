/*
 * Builds the generation-2 tile decoder over a byte range of the image's stream, which the factory
 * holds but does not own.
 */
#include "mg3_tile_decoder_factory.h"

#include "mg2_tile_decoder.h"
#include "mg3_decoder.h"
#include "mg3_status.h"

namespace Quillmark {

int MG2TileDecoderFactory::create(std::int64_t start, std::int64_t end,
                                  std::unique_ptr<MG3Decoder>& decoder) {
    // Cleared first, so every refusal leaves the caller holding no decoder.
    decoder.reset();
    // A negative start, or an end before start, is refused; start equal to end is accepted as an
    // empty range.
    if (start < 0 || end < start)
        return MG3Status::notFound;
    decoder = std::make_unique<MG2TileDecoder>(*stream_, start, end);
    return MG3Status::ok;
}

} // namespace Quillmark
