#include "file_commit.h"

#include "file_places.h"
#include "folder_locks.h"
#include "folder_renames.h"
#include "safe_file_writer.h"
#include "stale_temporaries.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pw {

namespace {

// A file to remove, first moved to a hidden name beside it so that the
// move can be undone. A missing file or a folder is left alone.
class Removal {
public:
    explicit Removal(const std::string& path)
        : folderFd_(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          name_(nameOf(path)) {}
    ~Removal() {
        if (folderFd_ >= 0)
            ::close(folderFd_);
    }
    Removal(Removal&& other) noexcept
        : folderFd_(std::exchange(other.folderFd_, -1)), name_(std::move(other.name_)),
          present_(other.present_), hidden_(std::move(other.hidden_)) {}
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;

    int folderFd() const { return folderFd_; }
    const std::string& name() const { return name_; }

    // Looks whether there is anything to move; a missing folder holds
    // nothing.
    void look() {
        struct stat st {};
        present_ = folderFd_ >= 0 &&
                   ::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   !S_ISDIR(st.st_mode);
    }
    bool moveAside() {
        if (!present_)
            return true;
        hidden_ = moveToHiddenName(folderFd_, name_);
        return !hidden_.empty();
    }
    void undo() {
        if (!hidden_.empty())
            static_cast<void>(renameIn(folderFd_, hidden_, name_, 0));
        hidden_.clear();
    }
    void finish() {
        if (!hidden_.empty())
            ::unlinkat(folderFd_, hidden_.c_str(), 0);
        hidden_.clear();
    }

private:
    int folderFd_;
    std::string name_;
    bool present_ = false;
    std::string hidden_;
};

// A file the commit touches: its folder and its name there.
struct Touched {
    int folderFd;
    std::string name;
};

// Each folder's stale temporaries of the files the commit touches go.
void removeStaleTemporariesOf(const std::vector<Touched>& files) {
    std::map<std::pair<dev_t, ino_t>, std::pair<int, std::vector<std::string>>> byFolder;
    for (const Touched& file : files) {
        struct stat st {};
        if (file.folderFd < 0 || ::fstat(file.folderFd, &st) != 0)
            continue;
        auto& entry = byFolder[{st.st_dev, st.st_ino}];
        entry.first = file.folderFd;
        entry.second.push_back(file.name);
    }
    for (const auto& [folder, names] : byFolder)
        removeStaleTemporaries(names.first, names.second);
}

} // namespace

bool FileCommit::replaceInTurn(const std::vector<SafeFileWriter*>& writers) {
    bool swapping = true;
    for (size_t at = 0; at < writers.size();) {
        if (!swapping) {
            if (!writers[at++]->replaceByRename())
                return false;
            continue;
        }
        const auto outcome = writers[at]->exchange();
        if (outcome == SafeFileWriter::Outcome::Failed)
            return false;
        if (outcome == SafeFileWriter::Outcome::Done) {
            ++at;
            continue;
        }
        // Names cannot be swapped here: every target still to go keeps its
        // old contents aside first, then plain renames follow.
        swapping = false;
        for (size_t i = at; i < writers.size(); ++i) {
            if (!writers[i]->keepOld())
                return false;
        }
    }
    return true;
}

bool FileCommit::commit() {
    // Every part is complete on the disk before any takes a name.
    bool ready = true;
    for (SafeFileWriter* writer : writers_)
        ready = writer->flush() && ready;
    std::vector<Removal> removals;
    removals.reserve(removals_.size());
    std::vector<Touched> touched;
    for (const std::string& path : removals_) {
        removals.emplace_back(path);
        touched.push_back({removals.back().folderFd(), removals.back().name()});
    }
    for (SafeFileWriter* writer : writers_)
        touched.push_back({writer->folderFd(), writer->targetName()});
    std::vector<int> folders;
    for (const Touched& file : touched)
        folders.push_back(file.folderFd);

    const FolderLocks locks(ready ? folders : std::vector<int>());
    if (ready)
        removeStaleTemporariesOf(touched);
    for (SafeFileWriter* writer : writers_)
        ready = ready && writer->name();
    for (Removal& removal : removals)
        removal.look();

    std::vector<SafeFileWriter*> renamed, inPlace;
    for (SafeFileWriter* writer : writers_)
        (writer->inPlace() ? inPlace : renamed).push_back(writer);

    // The renames, back to back. Removals first: they can always be undone.
    size_t removed = 0;
    while (ready && removed < removals.size() && removals[removed].moveAside())
        ++removed;
    ready = ready && removed == removals.size();
    ready = ready && replaceInTurn(renamed);
    size_t written = 0;
    while (ready && written < inPlace.size() && inPlace[written]->writeInPlace())
        ++written;
    ready = ready && written == inPlace.size();

    if (!ready) {
        for (size_t i = inPlace.size(); i > 0; --i)
            inPlace[i - 1]->undo();
        for (size_t i = renamed.size(); i > 0; --i)
            renamed[i - 1]->undo();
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
    for (const int folder : folders) {
        if (folder >= 0)
            static_cast<void>(::fsync(folder));
    }
    return true;
}

} // namespace pw
