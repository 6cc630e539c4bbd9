#pragma once

#include <string>
#include <string_view>

namespace pw {

class FileCommit;

// Writes a file so that the target is replaced only by complete contents.
// The bytes go to a temporary file in the target's own folder, which
// commit() flushes and renames over the target, keeping the owner and
// permissions of an existing target as far as the file system allows (FAT
// keeps neither; that fails no save); a new target gets the mode a plain
// create gives it. The process's file mode mask is never changed.
// Destroying an uncommitted writer removes the temporary file and leaves the
// target untouched. Once commit() has returned, the writer holds no
// descriptor of the file or its folder.
//
// Temporary files are named and removed under the rules of write_rules.h:
// where the file system allows it, the temporary file has no name until
// commit() (O_TMPFILE), so a process that dies while writing leaves nothing
// behind; elsewhere it is a hidden file named after the target, which the
// writer keeps locked (flock) while it lives. Every file is reached from
// its folder, so a temporary's name fits whatever the target's length.
//
// Only a plain file, or nothing, is replaced: a folder, a FIFO, a device or
// a socket at the target fails the writer, and so does a file the process
// may not write (as opening it for writing would). A file the process may
// write in a folder where it may not create files is written in place at
// commit(): the bytes wait in a temporary file elsewhere, so a write that
// fails before commit() still keeps the old file, but a commit cut short
// leaves the file part written, and the file's other hard links see the
// new contents.
//
// A target that is a symbolic link is not replaced by a plain file: the
// file the link names is written (its folder holds the temporary file, its
// permissions are kept) and the link stays. A target with other hard links
// gets a new file under the name written; its other names keep the old
// contents, as a rename leaves them (except when written in place).
class SafeFileWriter {
public:
    // Named: the temporary file has a name from the start, for writers
    // that must open it by name.
    enum class Temporary { Unnamed, Named };

    explicit SafeFileWriter(std::string targetPath, Temporary temporary = Temporary::Unnamed);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // False when the target may not be replaced, the temporary file could
    // not be created or a write failed.
    bool ok() const { return ok_; }
    // Appends bytes; false (and ok() false from then on) on any error.
    bool write(const void* data, size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Descriptor of the temporary file, for writers that need their own
    // access to it (for example an image library).
    int fd() const { return fd_; }
    // The temporary file's name; empty while it has none.
    std::string tempPath() const;
    // The file that commit() replaces: the path given, or the file that a
    // symbolic link there names.
    const std::string& targetPath() const { return targetPath_; }
    // True when commit() will write the target in place (see above).
    bool inPlace() const { return inPlace_; }
    // Marks the contents bad: commit() will fail and keep the target.
    void fail() { ok_ = false; }
    // Flushes, closes and renames over the target. True when the target now
    // holds exactly what was written.
    bool commit();

private:
    friend class FileCommit;

    // What the commit did to the target, and so what undo() can put back.
    enum class Replaced { Nothing, Exchanged, Renamed, Created, Written };
    enum class Outcome { Done, Unsupported, Failed };

    // Sets the permissions and flushes the temporary file to the disk.
    bool flush();
    // Checks the target again and gives the temporary file its hidden name.
    bool name();
    // Swaps the temporary file with the target (or moves it to a target
    // not there yet); the old contents stay under the temporary name.
    Outcome exchange();
    // Where names cannot be swapped: keeps the old contents under a hidden
    // name (a hard link, else a copy), so that replaceByRename() can be
    // undone; the target keeps its name throughout.
    bool keepOld();
    bool copyOld();
    bool replaceByRename();
    // Copies the bytes over the target itself.
    bool writeInPlace();
    void undo();
    // Drops the old contents kept for undo().
    void finish();
    void discard();
    // Closes the files; after a commit no descriptor is held.
    void release();

    int folderFd() const { return folderFd_; }
    const std::string& targetName() const { return name_; }

    std::string targetPath_;
    std::string name_; // the target's name in its folder
    int folderFd_ = -1;
    int fd_ = -1;
    std::string tempName_;   // the temporary's name in the folder, once it has one
    std::string backupName_; // the old contents (a link or a copy), for undo() after a rename
    bool existed_ = false;
    bool inPlace_ = false;
    bool ok_ = false;
    bool committed_ = false;
    Replaced replaced_ = Replaced::Nothing;
};

// Replaces the file at path with bytes, safely as above.
bool writeFileSafely(const std::string& path, std::string_view bytes);

} // namespace pw
