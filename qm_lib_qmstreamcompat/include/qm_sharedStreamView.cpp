/*
 * Lets several read-only views read one underlying stream, each at its own position. A view holds
 * only position_ and an open flag. Reads go to the Shared object, which guards the stream with a
 * lock, seeks only when the stream is not already where the read starts, and caches the size.
 * ofDuplicate builds the first view on a duplicate of the caller's stream, so the caller's own
 * position is never touched. createEmpty shares the same Shared object, so duplicating a view
 * yields another view rather than a second open of the file.
 */
#include "qm_sharedStreamView.h"

#include "qm_osWrappers.h"

#include <climits>
#include <mutex>

namespace Quillmark {

// The stream the views share, where it stands and its size (-1: not known).
class SharedStreamView::Shared {
public:
    explicit Shared(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}

    bool isOpen() const { return stream_->isOpen(); }

    bool readAt(int64_t position, void* buffer, size_t count) {
        const std::lock_guard guard(lock_);
        // at_ tracks where the stream stands, so consecutive reads skip the seek. A 100-byte read
        // at 0 leaves at_ at 100, and a following read at 100 goes straight to read.
        if (at_ != position && !moveTo(position))
            return false;
        if (!stream_->read(buffer, count)) {
            // After a failed read the stream's position is unknown, so -1 forces a seek next time.
            at_ = -1;
            return false;
        }
        at_ = position + int64_t(count);
        return true;
    }

    // Asked once: the views only read the file. A reader that finds its
    // end after every packet keeps the stream's buffer.
    bool size(int64_t& bytes) {
        const std::lock_guard guard(lock_);
        if (size_ < 0) {
            // at_ is cleared before seeking to the end, so a failed size query still forces the
            // next read to seek.
            at_ = -1;
            int64_t end = -1;
            if (stream_->has64BitOffsets()) {
                if (!stream_->seek64(0, seekFromEnd) || !stream_->tell64(end))
                    return false;
            } else {
                int32_t end32 = 0;
                if (!stream_->seek(0, seekFromEnd) || !stream_->tell(end32))
                    return false;
                end = end32;
            }
            // The seek left the stream at its end; recording that lets a read from there skip the
            // seek.
            at_ = end;
            size_ = end;
        }
        bytes = size_;
        return size_ >= 0;
    }

private:
    // Streams without 64-bit offsets reach only positions up to INT32_MAX. Beyond that the move
    // fails and at_ stays -1.
    bool moveTo(int64_t position) {
        at_ = -1;
        const bool moved =
            stream_->has64BitOffsets()
                ? stream_->seek64(position, seekFromBeginning)
                : position <= INT32_MAX && stream_->seek(int32_t(position), seekFromBeginning);
        if (moved)
            at_ = position;
        return moved;
    }

    std::unique_ptr<Stream> stream_;
    CriticalSection lock_;
    int64_t at_ = -1;
    int64_t size_ = -1;
};

std::unique_ptr<SharedStreamView> SharedStreamView::ofDuplicate(Stream& stream) {
    if (!stream.isDuplicable() || !stream.hasBeenOpened())
        return nullptr;
    std::unique_ptr<Stream> copy(stream.duplicate(nullptr, nullptr));
    // Views must seek to arbitrary positions, so a duplicate that cannot seek is rejected.
    if (!copy || !copy->isOpen() || !copy->isSeekable())
        return nullptr;
    const std::string name = copy->streamName();
    const std::string mode = copy->streamMode();
    std::unique_ptr<SharedStreamView> view(
        new SharedStreamView(std::make_shared<Shared>(std::move(copy))));
    view->setNameAndMode(name.c_str(), mode.c_str());
    view->setBigEndian(stream.isBigEndian());
    // open ignores its arguments; it only marks the view open at position 0.
    view->open(nullptr, nullptr, nullptr);
    return view;
}

SharedStreamView::SharedStreamView(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

SharedStreamView::~SharedStreamView() = default;

NamedStream* SharedStreamView::createEmpty() const {
    // The new view shares shared_, so the open that NamedStream::duplicate calls on it just resets
    // the view to position 0.
    auto* view = new SharedStreamView(shared_);
    view->setNameAndMode(streamName(), streamMode());
    return view;
}

bool SharedStreamView::open(const char*, const char*, const void*) {
    // Opening never fails and always rewinds, so reopen moves a view back to 0.
    markOpened();
    open_ = true;
    position_ = 0;
    return true;
}

bool SharedStreamView::close() {
    // Only this view closes; the shared stream stays open for the other views.
    open_ = false;
    return true;
}

bool SharedStreamView::isOpen() const {
    return open_ && shared_->isOpen();
}

bool SharedStreamView::seek64(int64_t offset, int32_t origin) {
    if (!isOpen())
        return false;
    int64_t base = 0;
    switch (origin) {
    case seekFromBeginning:
        break;
    case seekFromCurrent:
        base = position_;
        break;
    case seekFromEnd:
        // seekFromEnd needs the size, which is fetched once and then served from the cache.
        if (!shared_->size(base))
            return false;
        break;
    default:
        return false;
    }
    int64_t target = 0;
    // The target is checked for overflow and for being negative, but not against the size. A
    // position past the end is accepted here, and reading there is left to the shared stream.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return false;
    position_ = target;
    return true;
}

bool SharedStreamView::tell64(int64_t& position) {
    if (!isOpen())
        return false;
    position = position_;
    return true;
}

bool SharedStreamView::tell(int32_t& position) {
    int64_t at = 0;
    if (!tell64(at) || at > INT32_MAX)
        return false;
    position = int32_t(at);
    return true;
}

bool SharedStreamView::read(void* buffer, size_t count) {
    // The bound keeps position_ + count from overflowing int64_t.
    if (!isOpen() || count > uint64_t(INT64_MAX - position_))
        return false;
    if (count == 0)
        return true;
    // position_ advances only after a full read, so a failure leaves the view where it was.
    if (!shared_->readAt(position_, buffer, count))
        return false;
    position_ += int64_t(count);
    return true;
}

bool SharedStreamView::write(const void*, size_t) {
    // Views only read; every write fails.
    return false;
}

} // namespace Quillmark
