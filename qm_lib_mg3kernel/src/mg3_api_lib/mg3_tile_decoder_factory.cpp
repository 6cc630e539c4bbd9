#include "mg3_tile_decoder_factory.h"

#include "mg3_decoder.h"
#include "mg3_status.h"

namespace Quillmark {

int MG2TileDecoderFactory::create(std::int64_t, std::int64_t,
                                  std::unique_ptr<MG3Decoder>& decoder) {
    decoder.reset();
    return MG3Status::unsupportedValue;
}

} // namespace Quillmark
