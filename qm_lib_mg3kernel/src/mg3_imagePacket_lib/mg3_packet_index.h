#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Quillmark {

class MG3DatabaseObject;
class MG3PacketHeader;

// The top-level objects of a packet database by type and by (type,
// imageNumber), so that a lookup touches only the objects that can match.
class MG3PacketIndex {
public:
    void clear();
    // Objects are added in stream order.
    void add(MG3DatabaseObject& object);
    // The objects that may match pattern, in stream order; the caller still
    // applies the full match (id and subId are not indexed).
    void candidates(const MG3PacketHeader& pattern, std::vector<MG3DatabaseObject*>& out) const;

private:
    struct Entry {
        std::size_t sequence;
        MG3DatabaseObject* object;
    };
    static std::uint64_t imageKey(int type, std::uint32_t imageNumber);
    const std::vector<Entry>* entriesFor(int type, std::uint32_t imageNumber) const;

    std::vector<MG3DatabaseObject*> all_;
    std::array<std::vector<Entry>, 16> byType_;
    std::unordered_map<std::uint64_t, std::vector<Entry>> byImage_;
};

} // namespace Quillmark
