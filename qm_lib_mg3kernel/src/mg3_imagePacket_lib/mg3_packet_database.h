#pragma once

#include "mg3_database_object.h"
#include "mg3_packet_factory.h"
#include "mg3_packet_index.h"
#include "mg3_version.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Quillmark {

class ByteStream;

// The in-memory index of a generation-3 stream. Loading reads only packet
// headers; a body is turned into a packet when a query first asks for it.
// No lock of its own: its owner serialises every call.
class MG3PacketDatabase {
public:
    // Remaining byte count meaning "to the end of the stream".
    static constexpr std::int64_t kLoadToEnd = -1;
    using HeaderPredicate = std::function<bool(const MG3PacketHeader&)>;

    MG3PacketDatabase() = default;
    MG3PacketDatabase(const MG3PacketDatabase&) = delete;
    MG3PacketDatabase& operator=(const MG3PacketDatabase&) = delete;
    virtual ~MG3PacketDatabase();

    // Registers the factories of the length-blob (2) and blob (0) packets.
    int setUp();
    // Appends the factory unless one with the same pattern is registered.
    void registerFactory(std::unique_ptr<MG3PacketFactory> factory);

    // Same number of objects and, pair by pair, materialised packets with the
    // same key.
    virtual bool equals(const MG3PacketDatabase& other) const;
    // File header, then every packet header to the end of the stream.
    virtual int read(ByteStream& stream);
    // File header, then every packet in canonical header form.
    virtual int write(ByteStream& stream);
    virtual std::unique_ptr<MG3PacketHeader> newWildcardHeader() const;
    virtual std::unique_ptr<MG3PacketObject> createPacket(const MG3PacketHeader& header) const;
    virtual std::unique_ptr<MG3PacketReader> createReader(MG3PacketObject& packet) const;
    virtual std::unique_ptr<MG3PacketWriter> createWriter(MG3PacketObject& packet) const;

    // Loads packet headers as children of parent (or as top-level objects),
    // reading at most remaining bytes, or to the end with kLoadToEnd.
    int loadPackets(MG3DatabaseObject* parent, ByteStream& stream, std::int64_t remaining);
    // Appends the other database's top-level objects (headers and bodies,
    // not their children) and takes its version.
    int copyFrom(const MG3PacketDatabase& other);

    int findAll(const MG3PacketHeader& pattern, std::vector<MG3PacketObject*>& packets);
    // The one packet that matches; null (status 0) for none or several.
    int findOne(const MG3PacketHeader& pattern, MG3PacketObject*& packet);
    // Every object, in stream order and depth first, whose header matches
    // pattern, or satisfies predicate when one is given.
    void visitMatching(const MG3PacketHeader& pattern, std::vector<MG3DatabaseObject*>& objects,
                       const HeaderPredicate& predicate = {}) const;

    const MG3Version& version() const { return version_; }
    std::size_t factoryCount() const { return factories_.size(); }
    const std::vector<std::unique_ptr<MG3DatabaseObject>>& objects() const { return objects_; }

private:
    const MG3PacketFactory* factoryFor(const MG3PacketHeader& header) const;
    void append(std::unique_ptr<MG3DatabaseObject> object);

    std::vector<std::unique_ptr<MG3PacketFactory>> factories_;
    std::vector<std::unique_ptr<MG3DatabaseObject>> objects_;
    MG3PacketIndex index_;
    // Set once a container's children are loaded; they are not indexed.
    bool hasChildObjects_ = false;
    MG3Version version_;
};

} // namespace Quillmark
