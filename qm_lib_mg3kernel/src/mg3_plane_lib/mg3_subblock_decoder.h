#pragma once

#include "mg3_context_tables.h"
#include "mg3_plane_token.h"
#include "mg3_subblock_geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillmark {

class MG3MQDecoder;
class MG3PlaneStore;

// Decodes the bit-planes of one sub-block, for all bands, into signed 32-bit
// coefficients: one raster scan per plane with significance, sign and
// refinement contexts, from the most significant plane down, then
// reconstruction of the planes not received.
class MG3SubblockDecoder {
public:
    // A coefficient's flag word (MG3Flag): its bits fit 16.
    using Flags = std::uint16_t;

    // bandMap[i] is the output band of band i; empty means identity.
    MG3SubblockDecoder(const MG3SubblockGeometry& geometry, std::uint16_t bandCount,
                       std::vector<std::uint16_t> bandMap = {});
    MG3SubblockDecoder(const MG3SubblockDecoder&) = delete;
    MG3SubblockDecoder& operator=(const MG3SubblockDecoder&) = delete;
    virtual ~MG3SubblockDecoder() = default;

    // One token list per band, planes 0 up to the last present one (at most
    // the image's plane count); a store status ends the gathering.
    int gatherTokens(MG3PlaneStore& store, std::vector<MG3PlaneTokenList>& lists) const;

    // Zeroes the whole block of every band in the output, then writes the
    // decoded region at outputs[band] + y x rowStride + x x sampleStep.
    void run(const std::vector<MG3PlaneTokenList>& lists, std::int32_t* const* outputs,
             std::ptrdiff_t sampleStep, std::ptrdiff_t rowStride);

    const MG3BlockRegion& region() const { return region_; }

protected:
    virtual void nextBand();
    virtual void decodeSubblock(const std::vector<MG3PlaneTokenList>& lists);
    virtual void decodePlanes(MG3MQDecoder& decoder, const MG3PlaneTokenList& list);
    // False when the token cannot be decoded (not present).
    virtual bool decodePlane(MG3MQDecoder& decoder, const MG3PlaneToken& token);

private:
    // A plane whose bytes end early decodes on over the coder's fill.
    void decodeCodedPlane(MG3MQDecoder& decoder, const MG3PlaneToken& token);
    void decodeRawPlane(const MG3PlaneToken& token);
    void reconstruct(unsigned band);

    std::uint8_t subband_;
    std::uint32_t subblock_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint16_t bands_;
    std::uint8_t planeLimit_;
    MG3BlockRegion region_;
    std::vector<std::uint16_t> bandMap_;
    std::vector<std::uint8_t> firstPlane_; // per band
    std::vector<std::uint8_t> lastPlane_;  // per band: the last plane decoded
    const std::uint8_t* significance_;
    std::size_t flagStride_;
    std::vector<Flags> flags_; // current band, two-word border
    // Per band, sign-magnitude, row-major over the block: in the output when
    // it holds whole rows, else in apart_.
    std::vector<std::uint32_t*> values_;
    std::vector<std::uint32_t> apart_;
    unsigned band_ = 0;
    unsigned plane_ = 1;
    std::uint32_t mask_ = 0x40000000u;
};

} // namespace Quillmark
