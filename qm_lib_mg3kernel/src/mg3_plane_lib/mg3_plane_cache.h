#pragma once

#include "mg3_plane_token.h"

#include <cstdint>
#include <vector>

namespace Quillmark {

class MG3ImageInfo;

// The tokens of the sub-block read last, for every band and plane.
class MG3PlaneCache {
public:
    explicit MG3PlaneCache(const MG3ImageInfo& info);
    MG3PlaneCache(const MG3PlaneCache&) = delete;
    MG3PlaneCache& operator=(const MG3PlaneCache&) = delete;
    virtual ~MG3PlaneCache() = default;

    // A copy of the held token at address; false when not held or absent.
    virtual bool take(const MG3PlaneAddress& address, MG3PlaneToken& token) const;
    // Stores one token of the held sub-block; false for another sub-block.
    virtual bool put(const MG3PlaneAddress& address, const MG3PlaneToken& token);
    virtual bool holds(const MG3PlaneAddress& address) const;
    // Replaces the held sub-block by the present tokens of another.
    virtual void putSubblock(const MG3PlaneAddress& address, MG3SubblockTokens tokens);

private:
    std::uint64_t slot(const MG3PlaneAddress& address) const;
    // The held token at slot, or the place it would take.
    MG3SubblockTokens::const_iterator find(std::uint64_t slot) const;

    unsigned bands_;
    unsigned planes_;
    std::uint8_t subband_ = 255;
    std::uint32_t subblock_ = 0xFFFFFFFFu;
    MG3SubblockTokens tokens_;
};

} // namespace Quillmark
