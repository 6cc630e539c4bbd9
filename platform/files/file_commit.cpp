#include "file_commit.h"

#include "file_places.h"
#include "safe_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pw {

namespace {

// A file to remove, first moved to a hidden name beside it so that the
// move can be undone. A missing file or a folder is left alone.
class Removal {
public:
    explicit Removal(std::string path) : path_(std::move(path)) {}

    bool moveAside() {
        struct stat st {};
        if (::lstat(path_.c_str(), &st) != 0)
            return errno == ENOENT;
        if (S_ISDIR(st.st_mode))
            return true;
        for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
            std::string hidden = hiddenNameBeside(path_);
            if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, hidden.c_str(), RENAME_NOREPLACE) ==
                0) {
                hidden_ = std::move(hidden);
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        return false;
    }
    void undo() {
        if (!hidden_.empty())
            static_cast<void>(::rename(hidden_.c_str(), path_.c_str()));
        hidden_.clear();
    }
    void finish() {
        if (!hidden_.empty())
            ::unlink(hidden_.c_str());
        hidden_.clear();
    }

private:
    std::string path_;
    std::string hidden_;
};

} // namespace

bool FileCommit::commit() {
    bool ready = true;
    for (SafeFileWriter* writer : writers_)
        ready = writer->prepare() && ready;
    // Removals first: they can always be undone, replacements only where
    // the file system swaps names.
    std::vector<Removal> removals(removals_.begin(), removals_.end());
    size_t removed = 0;
    while (ready && removed < removals.size() && removals[removed].moveAside())
        ++removed;
    size_t replaced = 0;
    if (ready && removed == removals.size()) {
        while (replaced < writers_.size() && writers_[replaced]->replace())
            ++replaced;
    }
    const bool done = ready && removed == removals.size() && replaced == writers_.size();
    if (!done) {
        while (replaced > 0)
            writers_[--replaced]->undo();
        while (removed > 0)
            removals[--removed].undo();
        for (SafeFileWriter* writer : writers_)
            writer->discard();
        return false;
    }
    for (SafeFileWriter* writer : writers_)
        writer->finish();
    for (Removal& removal : removals)
        removal.finish();
    return true;
}

} // namespace pw
