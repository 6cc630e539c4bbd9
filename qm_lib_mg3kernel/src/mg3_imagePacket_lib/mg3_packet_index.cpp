/*
 * Keeps the database's top-level objects in insertion order: once in a flat list and, for types 0
 * to 15, in a per-type list and a per-(type, imageNumber) list. Each entry in the latter two
 * carries its position in the flat list. candidates uses these sequence numbers to return only
 * objects that can match, still in stream order.
 */
#include "mg3_packet_index.h"

#include "mg3_database_object.h"
#include "mg3_packet_header.h"

namespace Quillmark {

void MG3PacketIndex::clear() {
    all_.clear();
    for (auto& entries : byType_)
        entries.clear();
    byImage_.clear();
}

std::uint64_t MG3PacketIndex::imageKey(int type, std::uint32_t imageNumber) {
    // Type in the high 32 bits, image number in the low: type 4 with image 7 gives
    // 0x0000000400000007.
    return std::uint64_t{static_cast<std::uint32_t>(type)} << 32 | imageNumber;
}

void MG3PacketIndex::add(MG3DatabaseObject& object) {
    // The sequence is the object's index in all_, taken before the push; objects of an
    // out-of-range type are reachable only through a wildcard-type query.
    const Entry entry{all_.size(), &object};
    all_.push_back(&object);
    const MG3PacketHeader& header = object.header();
    // Headers read from a stream carry types 0 to 15 only.
    if (header.type() < 0 || static_cast<std::size_t>(header.type()) >= byType_.size())
        return;
    byType_[static_cast<std::size_t>(header.type())].push_back(entry);
    byImage_[imageKey(header.type(), header.imageNumber())].push_back(entry);
}

const std::vector<MG3PacketIndex::Entry>*
MG3PacketIndex::entriesFor(int type, std::uint32_t imageNumber) const {
    const auto found = byImage_.find(imageKey(type, imageNumber));
    return found == byImage_.end() ? nullptr : &found->second;
}

void MG3PacketIndex::candidates(const MG3PacketHeader& pattern,
                                std::vector<MG3DatabaseObject*>& out) const {
    const int type = pattern.type();
    if (type == MG3PacketHeader::kWildcardType) {
        out.insert(out.end(), all_.begin(), all_.end());
        return;
    }
    // A type that no stored object can carry yields no candidates.
    if (type < 0 || static_cast<std::size_t>(type) >= byType_.size())
        return;
    if (pattern.imageNumber() == MG3PacketHeader::kWildcard) {
        for (const Entry& entry : byType_[static_cast<std::size_t>(type)])
            out.push_back(entry.object);
        return;
    }
    // A stored wildcard image number matches every image: merge both lists.
    static const std::vector<Entry> none;
    const auto* exact = entriesFor(type, pattern.imageNumber());
    const auto* wild = entriesFor(type, MG3PacketHeader::kWildcard);
    const std::vector<Entry>& a = exact != nullptr ? *exact : none;
    const std::vector<Entry>& b = wild != nullptr ? *wild : none;
    std::size_t i = 0;
    std::size_t j = 0;
    // Both lists ascend by sequence, and a non-wildcard pattern image keeps them disjoint, so the
    // merge gives stream order without duplicates: exact 2, 9 and wildcard 5 give 2, 5, 9.
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].sequence < b[j].sequence))
            out.push_back(a[i++].object);
        else
            out.push_back(b[j++].object);
    }
}

} // namespace Quillmark
