#pragma once

#include "mg3_object_node.h"
#include "mg3_packet.h"
#include "mg3_packet_header.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

class ByteStream;
class MG3DatabaseObject;
class MG3PacketDatabase;
class MG3StreamIO;

// Holds or locates the body of one database object.
class DBObjectProxy {
public:
    explicit DBObjectProxy(MG3DatabaseObject& owner) : owner_(&owner) {}
    DBObjectProxy(const DBObjectProxy&) = delete;
    DBObjectProxy& operator=(const DBObjectProxy&) = delete;
    virtual ~DBObjectProxy() = default;

    virtual std::unique_ptr<DBObjectProxy> clone(MG3DatabaseObject& newOwner) const = 0;
    // The packet, once the body has been turned into one; null before.
    virtual MG3PacketObject* packet() const = 0;
    virtual const char* className() const = 0;
    virtual int writeBody(MG3StreamIO& out) = 0;

    MG3DatabaseObject& owner() const { return *owner_; }

private:
    MG3DatabaseObject* owner_;
};

// A body still in its source stream (not owned): where it lies and how long.
class DBObjectProxyImpStream final : public DBObjectProxy {
public:
    DBObjectProxyImpStream(MG3DatabaseObject& owner, ByteStream& source, std::uint64_t bodyPosition,
                           std::uint64_t bodyLength)
        : DBObjectProxy(owner), source_(&source), bodyPosition_(bodyPosition),
          bodyLength_(bodyLength) {}

    std::unique_ptr<DBObjectProxy> clone(MG3DatabaseObject& newOwner) const override;
    MG3PacketObject* packet() const override { return nullptr; }
    const char* className() const override { return "DBObjectProxyImpStream"; }
    // Copies the body's bytes from the source stream.
    int writeBody(MG3StreamIO& out) override;

    // Reads the body into a new packet made by the database's factories.
    int materialise(std::unique_ptr<MG3PacketObject>& packet);

    std::uint64_t bodyPosition() const { return bodyPosition_; }
    std::uint64_t bodyLength() const { return bodyLength_; }

private:
    // Loads the packets a container packet's body holds after its own fields.
    int loadChildren(MG3StreamIO& io);

    ByteStream* source_;
    std::uint64_t bodyPosition_;
    std::uint64_t bodyLength_;
};

// A materialised body: the packet object itself (owned).
class DBObjectProxyImpObject final : public DBObjectProxy {
public:
    DBObjectProxyImpObject(MG3DatabaseObject& owner, std::unique_ptr<MG3PacketObject> packet)
        : DBObjectProxy(owner), packet_(std::move(packet)) {}

    std::unique_ptr<DBObjectProxy> clone(MG3DatabaseObject& newOwner) const override;
    MG3PacketObject* packet() const override { return packet_.get(); }
    const char* className() const override { return "DBObjectProxyImpObject"; }
    // Runs the packet's writer (and writes the child objects of a container).
    int writeBody(MG3StreamIO& out) override;

private:
    std::unique_ptr<MG3PacketObject> packet_;
};

// One packet of a database: its header and the proxy of its body. The
// children are the objects of the packets a container packet holds.
class MG3DatabaseObject : public MG3ObjectNode {
public:
    // The proxy is made by makeProxy with this object as its owner.
    template <class MakeProxy>
    MG3DatabaseObject(MG3PacketDatabase& database, std::unique_ptr<MG3PacketHeader> header,
                      MakeProxy makeProxy)
        : database_(&database), header_(std::move(header)), proxy_(makeProxy(*this)) {}
    ~MG3DatabaseObject() override;

    // Both objects hold packets, and those packets share their key.
    virtual bool sameKey(const MG3DatabaseObject& other) const;
    // The packet of this object, read from the stream the first time; with
    // children, the child objects are resolved and linked to it as well.
    virtual int resolve(MG3PacketObject*& packet, bool withChildren);

    int writePacket(MG3StreamIO& out);

    MG3PacketDatabase& database() const { return *database_; }
    const MG3PacketHeader& header() const { return *header_; }
    const DBObjectProxy& proxy() const { return *proxy_; }

private:
    MG3PacketDatabase* database_;
    std::unique_ptr<MG3PacketHeader> header_;
    std::unique_ptr<DBObjectProxy> proxy_;
};

} // namespace Quillmark
