#pragma once

#include "mg3_subblock_index.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class MG3ImageInfo;

// Walks the sub-blocks of every subband of an image in one of the plane-set
// orderings. Past the end the index is kNoIndex and the subband kNoSubband.
class MG3SubblockIterator {
public:
    static constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
    static constexpr std::uint8_t kNoSubband = 255;

    MG3SubblockIterator() = default;
    MG3SubblockIterator(const MG3SubblockIterator&) = delete;
    MG3SubblockIterator& operator=(const MG3SubblockIterator&) = delete;
    virtual ~MG3SubblockIterator() = default;

    // False for an image whose geometry this order cannot number.
    virtual bool attach(const MG3ImageInfo& info) = 0;
    virtual int reset() = 0;
    // Moves count sub-blocks on (any count, in time independent of it);
    // answers the new index.
    virtual std::uint32_t advance(std::uint64_t count) = 0;

    bool valid() const { return subband_ != kNoSubband; }
    // Running number of the sub-block within its subband, row-major.
    std::uint32_t index() const { return index_; }
    std::uint8_t subband() const { return subband_; }

protected:
    void place(unsigned subband, std::uint64_t index) {
        subband_ = static_cast<std::uint8_t>(subband);
        index_ = static_cast<std::uint32_t>(index);
    }
    void invalidate() {
        subband_ = kNoSubband;
        index_ = kNoIndex;
    }

private:
    std::uint32_t index_ = kNoIndex;
    std::uint8_t subband_ = kNoSubband;
};

// Ordering 1: the running numbers of MG3SubblockIndex.
class MG3IndexedSubblockIterator final : public MG3SubblockIterator {
public:
    // Coding modes 0 and 3 are numbered; 2 and 4 throw UnimplementedException.
    bool attach(const MG3ImageInfo& info) override;
    int reset() override;
    std::uint32_t advance(std::uint64_t count) override;

private:
    std::unique_ptr<MG3SubblockIndex> index_;
    std::uint64_t number_ = 0;
    std::uint32_t row_ = 0;
    std::uint32_t column_ = 0;
};

// Orderings 5 (subband 0 upwards) and 2 (last subband downwards), each
// subband's sub-blocks in index order.
class MG3SubbandSubblockIterator : public MG3SubblockIterator {
public:
    bool attach(const MG3ImageInfo& info) override;
    int reset() override;
    std::uint32_t advance(std::uint64_t count) override;

protected:
    explicit MG3SubbandSubblockIterator(bool upwards) : upwards_(upwards) {}

private:
    // The first subband with blocks from position on, moving in the order's
    // direction; kNoSubband when none.
    unsigned firstWithBlocks(long position) const;

    bool upwards_;
    std::vector<std::uint64_t> blocks_; // per subband
    std::uint64_t current_ = 0;
};

class MG3ForwardSubblockIterator final : public MG3SubbandSubblockIterator {
public:
    MG3ForwardSubblockIterator() : MG3SubbandSubblockIterator(true) {}
};

class MG3ReverseSubblockIterator final : public MG3SubbandSubblockIterator {
public:
    MG3ReverseSubblockIterator() : MG3SubbandSubblockIterator(false) {}
};

// The iterator of a plane-set ordering type (1, 2 or 5); null for others.
std::unique_ptr<MG3SubblockIterator> makeSubblockIterator(int orderingType);

} // namespace Quillmark
