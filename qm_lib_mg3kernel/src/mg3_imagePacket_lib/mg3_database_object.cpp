/*
 * A database object pairs a header with a proxy for its body. At first the proxy is a stream proxy
 * that only knows where the body lies; on the first resolve it is replaced by an object proxy that
 * owns the materialised packet. Materialising seeks the shared source to the body and runs the
 * database's reader. For a container packet it then loads the child packets from the rest of the
 * body. Both stream paths seek the source back to its earlier position, even after a failed read
 * or copy. Writing emits the header with a placeholder length, then the body, then patches the
 * length.
 */
#include "mg3_database_object.h"

#include "mg3_copy_range.h"
#include "mg3_packet_database.h"
#include "mg3_status.h"
#include "mg3_stream_io.h"
#include "qm_byteStream.h"

namespace Quillmark {

std::unique_ptr<DBObjectProxy> DBObjectProxyImpStream::clone(MG3DatabaseObject& newOwner) const {
    // The clone shares the same unowned source and body range.
    return std::make_unique<DBObjectProxyImpStream>(newOwner, *source_, bodyPosition_, bodyLength_);
}

int DBObjectProxyImpStream::writeBody(MG3StreamIO& out) {
    MG3StreamIO in(*source_);
    std::int64_t here = 0;
    if (!in.tell(here))
        return MG3Status::badPosition;
    if (const int status =
            source_->seek(static_cast<std::int64_t>(bodyPosition_), MG3StreamIO::kFromStart);
        status != 0)
        return status;
    const int status = copyRange(*source_, out.stream(), bodyLength_);
    const int back = source_->seek(here, MG3StreamIO::kFromStart);
    // The copy's status takes precedence; a failed seek back is reported only when the copy
    // succeeded.
    return status != 0 ? status : back;
}

int DBObjectProxyImpStream::materialise(std::unique_ptr<MG3PacketObject>& result) {
    MG3PacketDatabase& database = owner().database();
    std::unique_ptr<MG3PacketObject> packet = database.createPacket(owner().header());
    // A null packet or reader from the database's factories is reported as wrongState.
    if (!packet)
        return MG3Status::wrongState;
    const std::unique_ptr<MG3PacketReader> reader = database.createReader(*packet);
    if (!reader)
        return MG3Status::wrongState;

    MG3StreamIO io(*source_);
    std::int64_t here = 0;
    if (!io.tell(here))
        return MG3Status::badPosition;
    if (const int status =
            source_->seek(static_cast<std::int64_t>(bodyPosition_), MG3StreamIO::kFromStart);
        status != 0)
        return status;
    int status = reader->read(io, bodyLength_);
    // Children are loaded from where the reader stopped, so they start after the container's own
    // fields.
    if (status == 0 && packet->isContainer())
        status = loadChildren(io);
    const int back = source_->seek(here, MG3StreamIO::kFromStart);
    if (status != 0)
        return status;
    if (back != 0)
        return back;
    result = std::move(packet);
    return MG3Status::ok;
}

int DBObjectProxyImpStream::loadChildren(MG3StreamIO& io) {
    MG3PacketDatabase& database = owner().database();
    // A body running to the stream's end has its children loaded until that end.
    if (bodyLength_ == MG3PacketHeader::kLengthToEnd)
        return database.loadPackets(&owner(), *source_, MG3PacketDatabase::kLoadToEnd);
    // For example, a body at 100 with length 50 whose reader stopped at 120 loads 30 bytes of
    // children. A reader that went past 150 gives readFailure.
    const auto bodyEnd = static_cast<std::int64_t>(bodyPosition_ + bodyLength_);
    std::int64_t now = 0;
    if (!io.tell(now) || now > bodyEnd)
        return MG3Status::readFailure;
    return database.loadPackets(&owner(), *source_, bodyEnd - now);
}

std::unique_ptr<DBObjectProxy> DBObjectProxyImpObject::clone(MG3DatabaseObject& newOwner) const {
    // The packet is cloned, so the two objects do not share it.
    return std::make_unique<DBObjectProxyImpObject>(newOwner, packet_->clone());
}

int DBObjectProxyImpObject::writeBody(MG3StreamIO& out) {
    const std::unique_ptr<MG3PacketWriter> writer = owner().database().createWriter(*packet_);
    if (!writer)
        return MG3Status::wrongState;
    if (const int status = writer->write(out); status != 0)
        return status;
    if (!packet_->isContainer())
        return MG3Status::ok;
    // Each child is written as a full packet (header and body), in child order; the first failure
    // stops the write.
    for (MG3ObjectNode* child : owner().children())
        if (const int status = static_cast<MG3DatabaseObject*>(child)->writePacket(out);
            status != 0)
            return status;
    return MG3Status::ok;
}

MG3DatabaseObject::~MG3DatabaseObject() = default;

bool MG3DatabaseObject::sameKey(const MG3DatabaseObject& other) const {
    const MG3PacketObject* mine = proxy_->packet();
    const MG3PacketObject* theirs = other.proxy_->packet();
    // An object whose body is not yet materialised never shares a key.
    return mine != nullptr && theirs != nullptr && mine->sameKey(*theirs);
}

int MG3DatabaseObject::resolve(MG3PacketObject*& packet, bool withChildren) {
    packet = nullptr;
    MG3PacketObject* held = proxy_->packet();
    if (held == nullptr) {
        // Without a packet the proxy still locates the body in the stream.
        std::unique_ptr<MG3PacketObject> made;
        if (const int status = static_cast<DBObjectProxyImpStream&>(*proxy_).materialise(made);
            status != 0)
            return status;
        held = made.get();
        // Replacing the proxy means later calls find the packet held and do not read it again.
        // held points into the new proxy's packet.
        proxy_ = std::make_unique<DBObjectProxyImpObject>(*this, std::move(made));
    }
    if (withChildren) {
        // Each child packet stays owned by its own object's proxy, so the parent packet is told
        // not to own the children linked to it.
        held->setOwnsChildren(false);
        for (MG3ObjectNode* child : children()) {
            MG3PacketObject* childPacket = nullptr;
            if (const int status =
                    static_cast<MG3DatabaseObject*>(child)->resolve(childPacket, true);
                status != 0)
                return status;
            // The parent check keeps a repeated resolve from adding the same child twice.
            if (childPacket->parent() != held)
                held->addChild(childPacket);
        }
    }
    packet = held;
    return MG3Status::ok;
}

int MG3DatabaseObject::writePacket(MG3StreamIO& out) {
    std::int64_t start = 0;
    if (!out.tell(start))
        return MG3Status::writeFailure;
    std::uint64_t placeholder = 0;
    // The header goes out with a placeholder length, which is patched with the measured body size.
    // A body from 40 to 140 patches 100.
    if (const int status = header_->write(out, placeholder); status != 0)
        return status;
    std::int64_t bodyStart = 0;
    if (!out.tell(bodyStart))
        return MG3Status::writeFailure;
    if (const int status = proxy_->writeBody(out); status != 0)
        return status;
    std::int64_t end = 0;
    // An end before the body start counts as a write failure.
    if (!out.tell(end) || end < bodyStart)
        return MG3Status::writeFailure;
    return header_->patchLength(out, placeholder, static_cast<std::uint64_t>(end - bodyStart));
}

} // namespace Quillmark
