/*
 * Finds one image's plane-set packet, scans its token headers into a sub-block directory, and
 * hands out plane stores over that directory. open registers the plane-set packet factory with the
 * reader's container, looks the packet up, and copies the image info with the packet's format. It
 * then scans through a duplicated stream. makePlaneStore works only after a successful open, and
 * each store it returns owns another duplicate stream.
 */
#include "mg3_image_plane_source.h"

#include "mg3_container.h"
#include "mg3_file_plane_store.h"
#include "mg3_image_reader.h"
#include "mg3_plane_cache.h"
#include "mg3_planeset_packet.h"
#include "mg3_planeset_reader.h"
#include "mg3_status.h"
#include "mg3_subblock_directory.h"

#include "qm_byteStream.h"

#include <new>

namespace Quillmark {

namespace {

// The file plane store together with the stream it reads.
class OwningPlaneStore final : public MG3PlaneStore {
public:
    // stream_ is declared before store_, so it is built first and the planeset reader gets a live
    // stream; it is also destroyed after the store that reads it.
    OwningPlaneStore(std::unique_ptr<ByteStream> stream, const MG3ImageInfo& info,
                     const MG3SubblockDirectory& directory, const MG3PlanesetPacket& packet)
        : stream_(std::move(stream)),
          store_(info, directory,
                 std::make_unique<MG3PlanesetReader>(info, packet, *stream_, packet.bodyEnd()),
                 std::make_unique<MG3PlaneCache>(info)) {}

    int hasToken(const MG3PlaneAddress& address, bool& present) override {
        return store_.hasToken(address, present);
    }
    int fetchToken(const MG3PlaneAddress& address, MG3PlaneToken& token) override {
        return store_.fetchToken(address, token);
    }

private:
    std::unique_ptr<ByteStream> stream_;
    MG3FilePlaneStoreClient store_;
};

} // namespace

MG3ImagePlaneSource::MG3ImagePlaneSource(MG3DatabaseImageReader& reader) : reader_(&reader) {}

MG3ImagePlaneSource::~MG3ImagePlaneSource() = default;

// Only a stream container can duplicate its stream; any other source gives null, which open
// reports as 2004.
std::unique_ptr<ByteStream> MG3ImagePlaneSource::duplicateStream() const {
    auto* container = dynamic_cast<MG3StreamContainer*>(&reader_->source());
    return container != nullptr ? container->duplicateStream() : nullptr;
}

int MG3ImagePlaneSource::open() {
    // opened_ is set before any work, so a failed open cannot be retried; any second call gives
    // wrongState.
    if (opened_ || !reader_->isOpen())
        return MG3Status::wrongState;
    opened_ = true;
    try {
        MG3Container& container = reader_->source();
        if (const int status =
                container.registerFactory(std::make_unique<MG3PlanesetPacketFactory>());
            status != 0)
            return status;
        constexpr std::uint32_t any = MG3PacketHeader::kWildcard;
        MG3PacketObject* found = nullptr;
        const int status = container.findOne(
            MG3PacketHeader(MG3PlanesetPacket::kType, any, any, reader_->imageNumber(), 255, 255),
            found);
        // A packet whose body cannot be read is there all the same.
        foundPlaneset_ = status != 0 || found != nullptr;
        // On a failing lookup foundPlaneset_ stays true but open returns the database's status.
        if (status != 0)
            return status;
        packet_ = dynamic_cast<MG3PlanesetPacket*>(found);
        if (packet_ == nullptr)
            return MG3Status::wrongState;
        // A copy, so the packet's format does not change the reader's own info.
        auto info = std::make_unique<MG3ImageInfo>(reader_->imageInfo());
        info->setPlanesetFormat(packet_->orderingFlags(), packet_->kind());
        const std::unique_ptr<ByteStream> stream = duplicateStream();
        if (!stream)
            return MG3Status::badPosition;
        auto directory = std::make_unique<MG3SubblockDirectory>(*info);
        // Nothing past the packet's body belongs to its tokens.
        MG3PlanesetReader scanner(*info, *packet_, *stream, packet_->bodyEnd());
        if (const int status = scanner.scan(*directory); status != 0)
            return status;
        // Kept only after a successful scan; isOpen tests directory_, so every earlier return
        // leaves the source unopened.
        info_ = std::move(info);
        directory_ = std::move(directory);
        return MG3Status::ok;
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
}

std::unique_ptr<MG3PlaneStore> MG3ImagePlaneSource::makePlaneStore() {
    if (!isOpen())
        return nullptr;
    try {
        // Each store gets a stream of its own, separate from the one open scanned with.
        std::unique_ptr<ByteStream> stream = duplicateStream();
        if (!stream)
            return nullptr;
        return std::make_unique<OwningPlaneStore>(std::move(stream), *info_, *directory_, *packet_);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace Quillmark
