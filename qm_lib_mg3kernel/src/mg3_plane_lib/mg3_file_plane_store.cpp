/*
 * Answers single-token requests for a plane-set packet. Each address is checked against the image
 * info and looked up in the sub-block directory. When the cache does not hold that sub-block, the
 * reader loads all its present tokens into the cache. The one requested token is then copied out
 * of the cache.
 */
#include "mg3_file_plane_store.h"

#include "mg3_image_info.h"
#include "mg3_status.h"

namespace Quillmark {

MG3FilePlaneStoreClient::MG3FilePlaneStoreClient(const MG3ImageInfo& info,
                                                 const MG3SubblockDirectory& directory,
                                                 std::unique_ptr<MG3PlanesetReader> reader,
                                                 std::unique_ptr<MG3PlaneCache> cache)
    : info_(info), directory_(directory), reader_(std::move(reader)), cache_(std::move(cache)) {}

bool MG3FilePlaneStoreClient::validAddress(const MG3PlaneAddress& a) const {
    if (a.subband >= info_.subbandCount() || a.band >= info_.bands() ||
        a.plane >= info_.planeCount())
        return false;
    const MG3Subband& subband = info_.subband(a.subband);
    // The product is taken in 64 bits so large block counts cannot wrap.
    return a.subblock < std::uint64_t{subband.blocksHigh} * subband.blocksWide;
}

int MG3FilePlaneStoreClient::fetchToken(const MG3PlaneAddress& address, MG3PlaneToken& token) {
    token = MG3PlaneToken{};
    if (!validAddress(address))
        return MG3Status::notFound;
    const MG3DirectoryEntry* entry = directory_.find(address.subband, address.subblock);
    // Planes before the entry's first present token hold no token. They answer ok with the empty
    // token set above.
    if (entry == nullptr || address.band < entry->band ||
        (address.band == entry->band && address.plane < entry->plane))
        return MG3Status::ok;
    if (!cache_->holds(address)) {
        if (const int status = reader_->readSubblock(*entry, tokens_); status != MG3Status::ok)
            return status;
        cache_->putSubblock(address, std::move(tokens_));
        // Clearing the moved-from vector leaves it in a known empty state for the next read.
        tokens_.clear();
    }
    // take assigns nothing for a slot it lacks, so an absent plane inside the sub-block also
    // returns ok with the empty token.
    cache_->take(address, token);
    return MG3Status::ok;
}

int MG3FilePlaneStoreClient::hasToken(const MG3PlaneAddress& address, bool& present) {
    MG3PlaneToken token;
    const int status = fetchToken(address, token);
    present = token.present();
    return status;
}

} // namespace Quillmark
