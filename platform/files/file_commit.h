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
// and they alone cannot be undone. What is named and removed follows the
// rules of write_rules.h.
class FileCommit {
public:
    // False, and the commit fails, for a writer already added or one with
    // the same target as a writer added.
    bool add(SafeFileWriter& writer);
    // A file that must not outlive the commit; a missing one is no failure.
    // A symbolic link there is removed itself, not the file it names. A
    // path that reaches one of the commit's targets (the same file, or a
    // name differing only in letter case where the folder ignores it) is
    // left to the writer that replaces it.
    void remove(std::string path) { removals_.push_back(std::move(path)); }
    // True when every target holds what its writer wrote, every file to
    // remove is gone and the folders are flushed to the disk (when that
    // flush fails, the new files have their names but may lose them to a
    // power cut, and the commit answers false).
    bool commit();

private:
    // Puts each writer's file in its target's place, in order; false at the
    // first that fails (the caller undoes them all). Where names cannot be
    // swapped, the old contents are kept for undo unless nothing can fail
    // after a writer's rename (lastUndone false: the last one).
    static bool replaceInTurn(const std::vector<SafeFileWriter*>& writers, bool lastUndone);

    std::vector<SafeFileWriter*> writers_;
    std::vector<std::string> removals_;
    bool refused_ = false;
};

} // namespace pw
