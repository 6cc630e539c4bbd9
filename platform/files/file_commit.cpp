#include "file_commit.h"

#include "file_places.h"
#include "folder_locks.h"
#include "folder_renames.h"
#include "safe_file_writer.h"
#include "stale_temporaries.h"
#include "write_rules.h"

#include <algorithm>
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

    // Looks whether there is anything to move that may go beside the
    // targets (names in the same folder); a missing folder holds nothing.
    void look(const std::vector<std::string>& targets) {
        struct stat st {};
        present_ = folderFd_ >= 0 &&
                   ::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   !S_ISDIR(st.st_mode) && mayRemoveBeside(folderFd_, name_, targets);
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

using FolderId = std::pair<dev_t, ino_t>;

// The folder's device and inode; none for a folder not open.
FolderId folderId(int folderFd) {
    struct stat st {};
    if (folderFd < 0 || ::fstat(folderFd, &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

// The files touched, by folder: a descriptor of each folder and the names
// there.
std::map<FolderId, std::pair<int, std::vector<std::string>>>
byFolder(const std::vector<Touched>& files) {
    std::map<FolderId, std::pair<int, std::vector<std::string>>> folders;
    for (const Touched& file : files) {
        const FolderId id = folderId(file.folderFd);
        if (file.folderFd < 0 || id == FolderId{0, 0})
            continue;
        auto& entry = folders[id];
        entry.first = file.folderFd;
        entry.second.push_back(file.name);
    }
    return folders;
}

// Flushes each folder, so that its new names survive a power cut; false
// when one fails (a file system that cannot flush folders is no failure).
bool flushFolders(const std::vector<Touched>& files) {
    bool flushed = true;
    for (const auto& [id, folder] : byFolder(files)) {
        if (::fsync(folder.first) != 0 && errno != EINVAL)
            flushed = false;
    }
    return flushed;
}

} // namespace

bool FileCommit::add(SafeFileWriter& writer) {
    const auto same = [&](const SafeFileWriter* added) {
        return added == &writer || (added->targetName() == writer.targetName() &&
                                    (added->targetPath() == writer.targetPath() ||
                                     (writer.folderFd() >= 0 &&
                                      folderId(added->folderFd()) == folderId(writer.folderFd()))));
    };
    if (std::any_of(writers_.begin(), writers_.end(), same)) {
        refused_ = true;
        return false;
    }
    writers_.push_back(&writer);
    return true;
}

bool FileCommit::replaceInTurn(const std::vector<SafeFileWriter*>& writers, bool lastUndone) {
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
        // Names cannot be swapped here: every target still to go that a
        // later failure may have to put back keeps its old contents aside
        // first, then plain renames follow.
        swapping = false;
        for (size_t i = at; i < writers.size(); ++i) {
            if ((i + 1 < writers.size() || lastUndone) && !writers[i]->keepOld())
                return false;
        }
    }
    return true;
}

bool FileCommit::commit() {
    // Every part is complete on the disk before any takes a name.
    bool ready = !refused_;
    for (SafeFileWriter* writer : writers_)
        ready = writer->flush() && ready;
    std::vector<Removal> removals;
    removals.reserve(removals_.size());
    std::vector<Touched> touched, targets;
    for (const std::string& path : removals_) {
        removals.emplace_back(path);
        touched.push_back({removals.back().folderFd(), removals.back().name()});
    }
    for (SafeFileWriter* writer : writers_)
        targets.push_back({writer->folderFd(), writer->targetName()});
    touched.insert(touched.end(), targets.begin(), targets.end());
    std::vector<int> folders;
    for (const Touched& file : touched)
        folders.push_back(file.folderFd);

    const FolderLocks locks(ready ? folders : std::vector<int>());
    for (SafeFileWriter* writer : writers_)
        ready = ready && writer->name();
    const auto targetsByFolder = byFolder(targets);
    for (Removal& removal : removals) {
        const auto folder = targetsByFolder.find(folderId(removal.folderFd()));
        removal.look(folder == targetsByFolder.end() ? std::vector<std::string>()
                                                     : folder->second.second);
    }

    std::vector<SafeFileWriter*> renamed, inPlace;
    for (SafeFileWriter* writer : writers_)
        (writer->inPlace() ? inPlace : renamed).push_back(writer);

    // The renames, back to back. Removals first: they can always be undone.
    size_t removed = 0;
    while (ready && removed < removals.size() && removals[removed].moveAside())
        ++removed;
    ready = ready && removed == removals.size();
    ready = ready && replaceInTurn(renamed, !inPlace.empty());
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
    // Dead writers' temporaries go once the targets hold files, and the new
    // names reach the disk before the old copies go.
    for (const auto& [id, folder] : byFolder(touched))
        removeStaleTemporaries(folder.first, folder.second);
    const bool flushed = flushFolders(touched);
    for (SafeFileWriter* writer : writers_)
        writer->finish();
    for (Removal& removal : removals)
        removal.finish();
    return flushed;
}

} // namespace pw
