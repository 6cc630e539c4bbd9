/*
 * Opens a container once: it makes the lock, sets up a packet database, lets the subclass fill it
 * through load, then indexes the image and embedded-image packets into a tile list keyed by image
 * number. Every later query on the database takes the lock, so lookups, copies and factory
 * registration from several threads run one at a time. Tile lookups read the list without the
 * lock, because only open builds it. The stream subclass records where loading left the stream and
 * hands out duplicates of that stream for separate reading.
 */
#include "mg3_container.h"

#include "mg3_blob_access.h"
#include "mg3_geoRecord.h"
#include "mg3_header_packet.h"
#include "mg3_memory_streams.h"
#include "mg3_range_packet.h"
#include "mg3_status.h"
#include "mg3_stream_io.h"

#include <mutex>

namespace Quillmark {

MG3Container::~MG3Container() = default;

int MG3Container::open() {
    // opened_ is set before any step that can fail, so a second call returns wrongState even when
    // the first open failed.
    if (opened_)
        return MG3Status::wrongState;
    opened_ = true;
    // The lock exists before database_ is ever set, so a method that finds database_ non-null can
    // always dereference lock_.
    lock_ = std::make_unique<CriticalSection>();
    auto database = std::make_unique<MG3PacketDatabase>();
    if (const int status = database->setUp(); status != 0)
        return status;
    database_ = std::move(database);
    if (const int status = load(*database_); status != 0)
        return status;
    buildTileList();
    return MG3Status::ok;
}

// Only header packets (kImage) and range packets (kEmbedded) become entries, in database order,
// and the first packet seen for an image number wins. For example, a header packet for image 4
// followed by a range packet for image 4 gives one kImage entry.
void MG3Container::buildTileList() {
    for (const auto& object : database_->objects()) {
        const MG3PacketHeader& header = object->header();
        const int kind = header.type() == MG3HeaderPacket::kType  ? MG3TileEntry::kImage
                         : header.type() == MG3RangePacket::kType ? MG3TileEntry::kEmbedded
                                                                  : 0;
        if (kind == 0 || tileByImage_.count(header.imageNumber()) != 0)
            continue;
        // The index is taken before push_back, so it equals the new entry's position in tileList_.
        tileByImage_.emplace(header.imageNumber(), tileList_.size());
        tileList_.push_back({header.imageNumber(), kind});
    }
}

// On any failure, copy is left untouched.
int MG3Container::copyDatabase(std::unique_ptr<MG3PacketDatabase>& copy) {
    if (!database_)
        return MG3Status::wrongState;
    auto made = std::make_unique<MG3PacketDatabase>();
    // setUp touches only the new database, so it runs before the lock is taken; only copying from
    // the live database holds it.
    if (const int status = made->setUp(); status != 0)
        return status;
    const std::lock_guard guard(*lock_);
    if (const int status = made->copyFrom(*database_); status != 0)
        return status;
    copy = std::move(made);
    return MG3Status::ok;
}

int MG3Container::findAll(const MG3PacketHeader& pattern, std::vector<MG3PacketObject*>& packets) {
    if (!database_)
        return MG3Status::wrongState;
    const std::lock_guard guard(*lock_);
    return database_->findAll(pattern, packets);
}

int MG3Container::findOne(const MG3PacketHeader& pattern, MG3PacketObject*& packet) {
    // Cleared first, so the caller sees null even when the container is not open.
    packet = nullptr;
    if (!database_)
        return MG3Status::wrongState;
    const std::lock_guard guard(*lock_);
    return database_->findOne(pattern, packet);
}

int MG3Container::registerFactory(std::unique_ptr<MG3PacketFactory> factory) {
    if (!database_)
        return MG3Status::wrongState;
    const std::lock_guard guard(*lock_);
    database_->registerFactory(std::move(factory));
    return MG3Status::ok;
}

int MG3Container::matchingHeaders(const MG3PacketHeader& pattern,
                                  std::vector<const MG3PacketHeader*>& headers) {
    if (!database_)
        return MG3Status::wrongState;
    // The lock covers only collecting the objects; taking their header pointers afterwards relies
    // on the comment below. Pointers are appended to headers, not replacing its contents.
    std::vector<MG3DatabaseObject*> objects;
    {
        const std::lock_guard guard(*lock_);
        database_->visitMatching(pattern, objects);
    }
    // Headers never change once loaded.
    for (const MG3DatabaseObject* object : objects)
        headers.push_back(&object->header());
    return MG3Status::ok;
}

int MG3Container::tileEntry(std::uint32_t imageNumber, MG3TileEntry& entry) const {
    const auto found = tileByImage_.find(imageNumber);
    if (found == tileByImage_.end())
        return MG3Status::notFound;
    entry = tileList_[found->second];
    return MG3Status::ok;
}

// Before open, or if setup failed, every container returns the same default-constructed version.
const MG3Version& MG3Container::version() const {
    static const MG3Version kernelVersion;
    return database_ ? database_->version() : kernelVersion;
}

int MG3Container::fetchGeoRecord(std::uint32_t imageNumber, bool& found, MG3GeoRecord& record) {
    // Both outputs are reset first, so on every failure path found is false unless the blob was
    // fetched.
    found = false;
    record = MG3GeoRecord();
    std::unique_ptr<ByteStream> blob = newMemoryStream();
    if (!blob)
        return MG3Status::badPosition;
    // The geo record is the blob with key (3, 0, imageNumber). A missing memory stream is reported
    // as badPosition.
    int status = fetchBlobIfPresent(*this, {3, 0, imageNumber}, *blob, found);
    if (status == 0 && found)
        status = MG3StreamIO(*blob).seek(0, MG3StreamIO::kFromStart) ? record.read(*blob)
                                                                     : MG3Status::badPosition;
    closeAndDelete(std::move(blob)); // its status does not change the result
    return status;
}

int MG3StreamContainer::open() {
    if (const int status = MG3Container::open(); status != 0)
        return status;
    // The position is taken after load. A negative tell returns readFailure, but the container
    // stays opened.
    streamPosition_ = stream_->tell();
    return streamPosition_ < 0 ? MG3Status::readFailure : MG3Status::ok;
}

std::unique_ptr<ByteStream> MG3StreamContainer::duplicateStream() {
    // Materialising a packet moves the shared stream; read it under the lock.
    std::unique_lock<CriticalSection> guard;
    // Before open there is no lock, and the duplicate is made unguarded.
    if (lock() != nullptr)
        guard = std::unique_lock<CriticalSection>(*lock());
    const std::int64_t position = stream_->tell();
    if (position < 0)
        return nullptr;
    std::unique_ptr<ByteStream> copy(stream_->duplicate());
    // The copy is opened and moved to the shared stream's current position. Any failure returns
    // null, and the unique_ptr releases the partial copy.
    if (!copy || copy->open() != 0 || copy->seek(position, MG3StreamIO::kFromStart) != 0)
        return nullptr;
    return copy;
}

} // namespace Quillmark
