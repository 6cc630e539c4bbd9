#pragma once

#include "mg3_plane_token.h"

namespace Quillmark {

// Answers requests for single tokens by address; the sub-block decoder's
// only view of the stored planes.
class MG3PlaneStore {
public:
    MG3PlaneStore() = default;
    MG3PlaneStore(const MG3PlaneStore&) = delete;
    MG3PlaneStore& operator=(const MG3PlaneStore&) = delete;
    virtual ~MG3PlaneStore() = default;

    virtual int hasToken(const MG3PlaneAddress& address, bool& present) = 0;
    // An absent token comes back empty (not present) with status 0.
    virtual int fetchToken(const MG3PlaneAddress& address, MG3PlaneToken& token) = 0;
};

} // namespace Quillmark
