#pragma once

#include <string>
#include <string_view>

namespace pw {

class FileCommit;

// Writes a file so that the target is replaced only by complete contents.
// The bytes go to a temporary file in the target's own folder, which
// commit() flushes and renames over the target, keeping the permissions of
// an existing target; a new target gets the mode a plain create gives it.
// The process's file mode mask is never changed. Destroying an uncommitted
// writer removes the temporary file and leaves the target untouched.
//
// Where the file system allows it, the temporary file has no name until
// commit() (O_TMPFILE), so a process that dies while writing leaves nothing
// behind; elsewhere it is a hidden file named after the target.
//
// A target that is a symbolic link is not replaced by a plain file: the
// file the link names is written (its folder holds the temporary file, its
// permissions are kept) and the link stays. A target with other hard links
// gets a new file under the name written; its other names keep the old
// contents, as a rename leaves them.
class SafeFileWriter {
public:
    // Named: the temporary file has a name from the start, for writers
    // that must open it by name.
    enum class Temporary { Unnamed, Named };

    explicit SafeFileWriter(std::string targetPath, Temporary temporary = Temporary::Unnamed);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // False when the temporary file could not be created or a write failed.
    bool ok() const { return ok_; }
    // Appends bytes; false (and ok() false from then on) on any error.
    bool write(const void* data, size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Descriptor of the temporary file, for writers that need their own
    // access to it (for example an image library).
    int fd() const { return fd_; }
    // The temporary file's name; empty while it has none.
    const std::string& tempPath() const { return tempPath_; }
    // The file that commit() replaces: the path given, or the file that a
    // symbolic link there names.
    const std::string& targetPath() const { return targetPath_; }
    // Marks the contents bad: commit() will fail and keep the target.
    void fail() { ok_ = false; }
    // Flushes, closes and renames over the target. True when the target now
    // holds exactly what was written.
    bool commit();

private:
    friend class FileCommit;

    // What replace() did to the target, and so what undo() can put back.
    enum class Replaced { Nothing, Exchanged, Created, Overwritten };

    // Flushes, sets the permissions, closes and gives the temporary file
    // its name; false leaves the writer failed.
    bool prepare();
    // Puts the prepared file in the target's place. Where the file system
    // can swap two names, the old contents stay under the temporary name
    // until finish(), so that undo() can put them back.
    bool replace();
    void undo();
    // Drops the old contents kept by replace().
    void finish();
    void discard();

    std::string targetPath_;
    std::string tempPath_;
    int fd_ = -1;
    bool ok_ = false;
    bool committed_ = false;
    Replaced replaced_ = Replaced::Nothing;
};

// Replaces the file at path with bytes, safely as above.
bool writeFileSafely(const std::string& path, std::string_view bytes);

} // namespace pw
