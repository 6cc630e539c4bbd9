/*
 * Wraps an input's pixel source so that a failed row read records the input's path in a string
 * shared with the UnreadInput that made the wrapper. Only the first failure is kept. Coarser
 * levels are wrapped with the same string, so their failures count too. Report and
 * ReportUnreadInput show message 127 and give false for the failed write.
 */
#include "unread_input.h"

#include "message_boxes.h"

namespace {

constexpr int kCannotReadInputString = 127;

class WatchedRows final : public PxfRep {
public:
    WatchedRows(std::shared_ptr<PxfRep> source, std::string path,
                std::shared_ptr<std::string> unread)
        : PxfRep(source->format()), source_(std::move(source)), path_(std::move(path)),
          unread_(std::move(unread)) {}

    // A successful read passes straight through. On failure the path is noted only when none was
    // noted yet, and false still goes back so the write fails.
    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        if (source_->readRows(y, count, out))
            return true;
        if (unread_->empty())
            *unread_ = path_;
        return false;
    }
    // A coarser level of the source is watched as the source is.
    std::shared_ptr<PxfRep> atWidth(int32_t width) override {
        std::shared_ptr<PxfRep> level = source_->atWidth(width);
        // A source with no level at that width stays null rather than being wrapped.
        return level ? std::make_shared<WatchedRows>(std::move(level), path_, unread_) : nullptr;
    }

private:
    std::shared_ptr<PxfRep> source_;
    std::string path_;
    std::shared_ptr<std::string> unread_;
};

} // namespace

Pxf UnreadInput::Watch(const Pxf& source, const std::string& path) {
    if (source.isNull())
        return source;
    // Every source watched through one UnreadInput shares path_, so whichever fails first is the
    // one reported.
    return Pxf(std::make_shared<WatchedRows>(source.rep(), path, path_));
}

bool UnreadInput::Report(pw::ui::MessageBoxes& messages) const {
    return ReportUnreadInput(*path_, messages);
}

bool ReportUnreadInput(const std::string& path, pw::ui::MessageBoxes& messages) {
    messages.ask(nullptr, kCannotReadInputString, {path});
    return false;
}
