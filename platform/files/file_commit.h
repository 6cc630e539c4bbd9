#pragma once

#include <string>
#include <vector>

namespace pw {

class SafeFileWriter;

// Files that change together, such as an image and its world file. Every
// writer's contents are first complete and flushed to the disk; only then,
// with the folders locked against other commits (FolderLocks), do they take
// names: the files to remove move aside and the writers' targets are
// replaced, in the order added, one rename after the other with nothing in
// between. When a step fails, the steps before it are undone, so that the
// files stay as they were; the writers are then failed and leave no
// temporary file. Files written in place (see SafeFileWriter) come last,
// and they alone cannot be undone.
class FileCommit {
public:
    void add(SafeFileWriter& writer) { writers_.push_back(&writer); }
    // A file that must not outlive the commit; a missing one is no failure.
    // A symbolic link there is removed itself, not the file it names.
    void remove(std::string path) { removals_.push_back(std::move(path)); }
    // True when every target holds what its writer wrote and every file to
    // remove is gone.
    bool commit();

private:
    // Puts each writer's file in its target's place, in order; false at the
    // first that fails (the caller undoes them all).
    static bool replaceInTurn(const std::vector<SafeFileWriter*>& writers);

    std::vector<SafeFileWriter*> writers_;
    std::vector<std::string> removals_;
};

} // namespace pw
