#pragma once

#include "mg3_subblock_iterator.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

// The position of a token scan: a sub-block (through an iterator), a band
// and a plane. Moving on by n tokens carries planes into bands and bands
// into sub-blocks, in time independent of n.
class MG3SubblockCursor {
public:
    MG3SubblockCursor(std::unique_ptr<MG3SubblockIterator> iterator, std::uint16_t bands,
                      std::uint8_t planes)
        : iterator_(std::move(iterator)), bands_(bands), planes_(planes) {}

    bool attach(const MG3ImageInfo& info) { return iterator_->attach(info); }
    int reset();
    void advance(std::uint64_t tokens);

    bool valid() const { return iterator_->valid(); }
    std::uint8_t subband() const { return iterator_->subband(); }
    std::uint32_t subblock() const { return iterator_->index(); }
    std::uint16_t band() const { return band_; }
    std::uint8_t plane() const { return plane_; }

private:
    std::unique_ptr<MG3SubblockIterator> iterator_;
    std::uint16_t bands_;
    std::uint8_t planes_;
    std::uint16_t band_ = 0;
    std::uint8_t plane_ = 0;
};

} // namespace Quillmark
