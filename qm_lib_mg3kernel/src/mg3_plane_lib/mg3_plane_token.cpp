/*
 * Keeps one band's tokens in a fixed array, accepting planes strictly in order and tracking the
 * last accepted plane and the first present one.
 */
#include "mg3_plane_token.h"

namespace Quillmark {

bool MG3PlaneTokenList::accept(unsigned plane, const MG3PlaneToken& token) {
    // The first call must pass plane 0. After planes 0 and 1 only plane 2 is accepted, and plane
    // 32 never is.
    const unsigned expected = last_ == kNone ? 0 : last_ + 1u;
    if (plane != expected || plane >= kCapacity)
        return false;
    last_ = static_cast<std::uint8_t>(plane);
    if (token.present()) {
        tokens_[plane] = token;
        if (first_ == kNone)
            first_ = static_cast<std::uint8_t>(plane);
    }
    return true;
}

void MG3PlaneTokenList::clear() {
    tokens_ = {};
    last_ = kNone;
    first_ = kNone;
}

const MG3PlaneToken* MG3PlaneTokenList::token(unsigned plane) const {
    if (last_ == kNone || plane > last_)
        return nullptr;
    // An absent plane up to last_ gives a pointer to an empty default token, not null.
    return &tokens_[plane];
}

} // namespace Quillmark
