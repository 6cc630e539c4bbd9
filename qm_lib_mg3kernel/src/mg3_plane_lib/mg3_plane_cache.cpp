/*
 * Holds the present tokens of one sub-block in a vector sorted by slot (planes x band + plane) and
 * returns copies of single tokens found by binary search. putSubblock installs a whole sub-block
 * and records which one is held. take and put act only on addresses of that sub-block.
 */
#include "mg3_plane_cache.h"

#include "mg3_image_info.h"

#include <algorithm>

namespace Quillmark {

MG3PlaneCache::MG3PlaneCache(const MG3ImageInfo& info)
    : bands_(info.bands()), planes_(info.planeCount()) {}

std::uint64_t MG3PlaneCache::slot(const MG3PlaneAddress& address) const {
    // Example: 12 planes, band 2 and plane 5 give slot 29.
    return std::uint64_t{planes_} * address.band + address.plane;
}

MG3SubblockTokens::const_iterator MG3PlaneCache::find(std::uint64_t at) const {
    // lower_bound needs positions in increasing order, so the vector given to putSubblock must
    // already be sorted.
    return std::lower_bound(tokens_.begin(), tokens_.end(), at,
                            [](const MG3PlacedToken& placed, std::uint64_t position) {
                                return placed.position < position;
                            });
}

bool MG3PlaneCache::holds(const MG3PlaneAddress& address) const {
    // Before the first putSubblock, the held pair is subband 255 with sub-block 0xFFFFFFFF.
    // checkPlaneGeometry keeps that index outside any admitted subband.
    return address.subband == subband_ && address.subblock == subblock_ && address.band < bands_ &&
           address.plane < planes_;
}

bool MG3PlaneCache::take(const MG3PlaneAddress& address, MG3PlaneToken& token) const {
    if (!holds(address))
        return false;
    const std::uint64_t at = slot(address);
    const auto found = find(at);
    if (found == tokens_.end() || found->position != at)
        return false;
    token = found->token;
    return true;
}

bool MG3PlaneCache::put(const MG3PlaneAddress& address, const MG3PlaneToken& token) {
    if (!holds(address))
        return false;
    const std::uint64_t at = slot(address);
    // find is const and returns a const_iterator, so the offset from cbegin gives a mutable
    // iterator at the same place.
    const auto found = tokens_.begin() + (find(at) - tokens_.cbegin());
    const bool held = found != tokens_.end() && found->position == at;
    // An absent token removes its slot, so the vector keeps only present tokens.
    if (!token.present()) {
        if (held)
            tokens_.erase(found);
    } else if (held) {
        found->token = token;
    } else {
        tokens_.insert(found, {at, token});
    }
    return true;
}

void MG3PlaneCache::putSubblock(const MG3PlaneAddress& address, MG3SubblockTokens tokens) {
    subband_ = address.subband;
    subblock_ = address.subblock;
    tokens_ = std::move(tokens);
}

} // namespace Quillmark
