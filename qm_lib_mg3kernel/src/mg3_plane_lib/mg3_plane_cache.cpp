#include "mg3_plane_cache.h"

#include "mg3_image_info.h"

namespace Quillmark {

MG3PlaneCache::MG3PlaneCache(const MG3ImageInfo& info)
    : bands_(info.bands()), planes_(info.planeCount()) {}

std::size_t MG3PlaneCache::slot(const MG3PlaneAddress& address) const {
    return std::size_t{planes_} * address.band + address.plane;
}

bool MG3PlaneCache::holds(const MG3PlaneAddress& address) const {
    return address.subband == subband_ && address.subblock == subblock_ && address.band < bands_ &&
           address.plane < planes_ && slot(address) < tokens_.size();
}

bool MG3PlaneCache::take(const MG3PlaneAddress& address, MG3PlaneToken& token) const {
    if (!holds(address) || !present_[slot(address)])
        return false;
    token = tokens_[slot(address)];
    return true;
}

bool MG3PlaneCache::put(const MG3PlaneAddress& address, const MG3PlaneToken& token) {
    if (!holds(address))
        return false;
    present_[slot(address)] = token.present() ? 1 : 0;
    tokens_[slot(address)] = token;
    return true;
}

void MG3PlaneCache::putSubblock(const MG3PlaneAddress& address, std::vector<std::uint8_t> present,
                                std::vector<MG3PlaneToken> tokens) {
    subband_ = address.subband;
    subblock_ = address.subblock;
    present_ = std::move(present);
    tokens_ = std::move(tokens);
    present_.resize(tokens_.size(), 0);
}

} // namespace Quillmark
