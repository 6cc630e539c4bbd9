#pragma once

#include <string>
#include <vector>

namespace pw {

class SafeFileWriter;

// Files that change together, such as an image and its world file: nothing
// changes until every writer's contents are complete and flushed; then each
// writer's target is replaced and each file to remove goes, in the order
// added. When a step fails, the steps before it are undone where the file
// system allows it (it can swap two names), so that the files stay as they
// were; the writers are then failed and leave no temporary file.
class FileCommit {
public:
    void add(SafeFileWriter& writer) { writers_.push_back(&writer); }
    // A file that must not outlive the commit; a missing one is no failure.
    void remove(std::string path) { removals_.push_back(std::move(path)); }
    // True when every target holds what its writer wrote and every file to
    // remove is gone.
    bool commit();

private:
    std::vector<SafeFileWriter*> writers_;
    std::vector<std::string> removals_;
};

} // namespace pw
