/*
 * Keeps a stream's packets as database objects, each holding its header and a proxy onto its body,
 * with top-level objects also kept in an index. Loading reads a header, checks that the body fits,
 * attaches an object and seeks past the body without reading it; packets are made later through
 * the first registered factory that accepts the header. Lookups use the index only when no
 * predicate is given and no object has children, otherwise they walk every tree.
 */
#include "mg3_packet_database.h"

#include "mg3_blob_packets.h"
#include "mg3_status.h"
#include "mg3_stream_io.h"

#include <algorithm>
#include <limits>

namespace Quillmark {

MG3PacketDatabase::~MG3PacketDatabase() = default;

int MG3PacketDatabase::setUp() {
    registerFactory(std::make_unique<MG3LengthBlobPacketFactory>());
    registerFactory(std::make_unique<MG3BlobPacketFactory>());
    return MG3Status::ok;
}

void MG3PacketDatabase::registerFactory(std::unique_ptr<MG3PacketFactory> factory) {
    // A second factory for a kind already served would never be asked; every
    // image reader opened on one container registers its kinds again.
    const MG3PacketHeader& pattern = factory->pattern();
    // Kinds are compared on type, id, subId and imageNumber only; a duplicate factory is dropped
    // and destroyed.
    const bool served = std::any_of(factories_.begin(), factories_.end(), [&](const auto& known) {
        const MG3PacketHeader& other = known->pattern();
        return other.type() == pattern.type() && other.id() == pattern.id() &&
               other.subId() == pattern.subId() && other.imageNumber() == pattern.imageNumber();
    });
    if (!served)
        factories_.push_back(std::move(factory));
}

bool MG3PacketDatabase::equals(const MG3PacketDatabase& other) const {
    // Compares only the keys of the top-level objects, pairwise in order; different counts are
    // unequal and bodies are not compared.
    return std::equal(objects_.begin(), objects_.end(), other.objects_.begin(),
                      other.objects_.end(),
                      [](const auto& a, const auto& b) { return a->sameKey(*b); });
}

int MG3PacketDatabase::read(ByteStream& stream) {
    if (const int status = version_.readFileHeader(stream); status != 0)
        return status;
    // The file header must come first; the rest of the stream is loaded as top-level packets.
    return loadPackets(nullptr, stream, kLoadToEnd);
}

int MG3PacketDatabase::write(ByteStream& stream) {
    if (const int status = version_.writeFileHeader(stream); status != 0)
        return status;
    MG3StreamIO out(stream);
    // Stops at the first object that fails, leaving the earlier packets already written.
    for (const auto& object : objects_)
        if (const int status = object->writePacket(out); status != 0)
            return status;
    return MG3Status::ok;
}

std::unique_ptr<MG3PacketHeader> MG3PacketDatabase::newWildcardHeader() const {
    return std::make_unique<MG3PacketHeader>(0, MG3PacketHeader::kWildcard,
                                             MG3PacketHeader::kWildcard, MG3PacketHeader::kWildcard,
                                             255, 255);
}

const MG3PacketFactory* MG3PacketDatabase::factoryFor(const MG3PacketHeader& header) const {
    // The first accepting factory wins, so registration order decides between overlapping
    // patterns.
    for (const auto& factory : factories_)
        if (factory->accepts(header))
            return factory.get();
    return nullptr;
}

std::unique_ptr<MG3PacketObject>
MG3PacketDatabase::createPacket(const MG3PacketHeader& header) const {
    const MG3PacketFactory* factory = factoryFor(header);
    return factory != nullptr ? factory->createPacket(header) : nullptr;
}

std::unique_ptr<MG3PacketReader> MG3PacketDatabase::createReader(MG3PacketObject& packet) const {
    const MG3PacketFactory* factory = factoryFor(packet.header());
    return factory != nullptr ? factory->createReader(packet) : nullptr;
}

std::unique_ptr<MG3PacketWriter> MG3PacketDatabase::createWriter(MG3PacketObject& packet) const {
    const MG3PacketFactory* factory = factoryFor(packet.header());
    return factory != nullptr ? factory->createWriter(packet) : nullptr;
}

void MG3PacketDatabase::append(std::unique_ptr<MG3DatabaseObject> object) {
    // Indexed before the move, while object still points at it; child objects are never indexed.
    index_.add(*object);
    objects_.push_back(std::move(object));
}

int MG3PacketDatabase::loadPackets(MG3DatabaseObject* parent, ByteStream& stream,
                                   std::int64_t remaining) {
    MG3StreamIO io(stream);
    std::int64_t end = 0;
    const bool endKnown = io.endPosition(end);
    // A negative remaining means load until the stream's end; otherwise exactly remaining bytes of
    // headers and bodies are consumed.
    const bool toEnd = remaining < 0;
    while (remaining != 0) {
        std::int64_t start = 0;
        const bool startKnown = io.tell(start);
        // Only the to-end mode stops at the end position; a counted load stops when remaining
        // reaches zero.
        if (toEnd && startKnown && endKnown && start == end)
            break;
        if (!startKnown)
            return MG3Status::readFailure;

        std::unique_ptr<MG3PacketHeader> header = newWildcardHeader();
        std::uint64_t bodyLength = 0;
        if (const int status = header->read(io, bodyLength); status != 0)
            return status;
        std::int64_t bodyPosition = 0;
        if (!io.tell(bodyPosition))
            return MG3Status::readFailure;

        // The body must lie inside the stream and inside what the caller
        // allows, so that moving past it always moves forward.
        std::int64_t limit = std::numeric_limits<std::int64_t>::max();
        if (endKnown)
            limit = std::min(limit, end);
        if (!toEnd)
            limit = std::min(limit, start + remaining);
        // A body that runs to the end has no length to check; only its start is checked against
        // the limit.
        const bool runsToEnd = bodyLength == MG3PacketHeader::kLengthToEnd;
        if (bodyPosition > limit ||
            (!runsToEnd && bodyLength > static_cast<std::uint64_t>(limit - bodyPosition)))
            return MG3Status::readFailure;

        // The body is not read here; the object gets a proxy made from the stream, the body
        // position and the length.
        auto object = std::make_unique<MG3DatabaseObject>(
            *this, header->clone(), [&](MG3DatabaseObject& owner) {
                return std::make_unique<DBObjectProxyImpStream>(
                    owner, stream, static_cast<std::uint64_t>(bodyPosition), bodyLength);
            });
        // A child is handed to its parent as a raw pointer and is not indexed, so hasChildObjects_
        // switches lookups to full tree walks.
        if (parent != nullptr) {
            parent->addChild(object.release());
            hasChildObjects_ = true;
        } else {
            append(std::move(object));
        }

        // By the checks above this seek only moves forward; a run-to-end body leaves the stream at
        // its end.
        const bool skipped =
            runsToEnd ? io.seek(0, MG3StreamIO::kFromEnd)
                      : io.seek(static_cast<std::int64_t>(bodyLength), MG3StreamIO::kFromCurrent);
        if (!skipped)
            return MG3Status::readFailure;
        if (!toEnd) {
            std::int64_t now = 0;
            // Counts the header and body bytes just consumed; overshooting remaining is a read
            // failure.
            if (!io.tell(now) || now - start > remaining)
                return MG3Status::readFailure;
            remaining -= now - start;
        }
    }
    return MG3Status::ok;
}

int MG3PacketDatabase::copyFrom(const MG3PacketDatabase& other) {
    // Appends to the existing objects; each copy gets a clone of the source's header and of its
    // proxy, rebound to the new owner.
    for (const auto& source : other.objects_)
        append(std::make_unique<MG3DatabaseObject>(
            *this, source->header().clone(),
            [&](MG3DatabaseObject& owner) { return source->proxy().clone(owner); }));
    version_ = other.version_;
    return MG3Status::ok;
}

void MG3PacketDatabase::visitMatching(const MG3PacketHeader& pattern,
                                      std::vector<MG3DatabaseObject*>& objects,
                                      const HeaderPredicate& predicate) const {
    // Fast path through the index, which holds only top-level objects; candidates are rechecked
    // against the pattern.
    if (!predicate && !hasChildObjects_) {
        std::vector<MG3DatabaseObject*> candidates;
        index_.candidates(pattern, candidates);
        for (MG3DatabaseObject* object : candidates)
            if (pattern.matches(object->header()))
                objects.push_back(object);
        return;
    }
    const auto accepts = [&](const MG3PacketHeader& header) {
        return predicate ? predicate(header) : pattern.matches(header);
    };
    for (const auto& top : objects_)
        top->visit([&](MG3ObjectNode& node) {
            // Every node under objects_ is treated as a database object; matches are collected
            // pre-order across all trees.
            auto& object = static_cast<MG3DatabaseObject&>(node);
            if (accepts(object.header()))
                objects.push_back(&object);
            return 0;
        });
}

int MG3PacketDatabase::findAll(const MG3PacketHeader& pattern,
                               std::vector<MG3PacketObject*>& packets) {
    std::vector<MG3DatabaseObject*> matches;
    visitMatching(pattern, matches);
    for (MG3DatabaseObject* object : matches) {
        MG3PacketObject* packet = nullptr;
        // Resolves each match into its packet; the first failure is returned with earlier packets
        // already in the list.
        if (const int status = object->resolve(packet, false); status != 0)
            return status;
        packets.push_back(packet);
    }
    return MG3Status::ok;
}

int MG3PacketDatabase::findOne(const MG3PacketHeader& pattern, MG3PacketObject*& packet) {
    packet = nullptr;
    std::vector<MG3DatabaseObject*> matches;
    visitMatching(pattern, matches);
    // No match or several matches leave packet null and still report success.
    if (matches.size() != 1)
        return MG3Status::ok;
    return matches.front()->resolve(packet, false);
}

} // namespace Quillmark
