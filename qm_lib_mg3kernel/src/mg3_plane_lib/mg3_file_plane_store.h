#pragma once

#include "mg3_plane_cache.h"
#include "mg3_plane_store.h"
#include "mg3_planeset_reader.h"
#include "mg3_subblock_directory.h"

#include <memory>
#include <vector>

namespace Quillmark {

class MG3ImageInfo;

// The plane store over a plane-set packet: finds a sub-block through the
// directory, reads all its tokens at once and keeps them in the cache, so
// that the requests for the planes and bands of one sub-block cost one read.
class MG3FilePlaneStoreClient final : public MG3PlaneStore {
public:
    // info and directory must outlive the store.
    MG3FilePlaneStoreClient(const MG3ImageInfo& info, const MG3SubblockDirectory& directory,
                            std::unique_ptr<MG3PlanesetReader> reader,
                            std::unique_ptr<MG3PlaneCache> cache);

    int hasToken(const MG3PlaneAddress& address, bool& present) override;
    int fetchToken(const MG3PlaneAddress& address, MG3PlaneToken& token) override;

private:
    bool validAddress(const MG3PlaneAddress& address) const;

    const MG3ImageInfo& info_;
    const MG3SubblockDirectory& directory_;
    std::unique_ptr<MG3PlanesetReader> reader_;
    std::unique_ptr<MG3PlaneCache> cache_;
    MG3SubblockTokens tokens_;
};

} // namespace Quillmark
