#pragma once

#include "temp_folder.h"

#include <string>

// A file system as USB sticks and SD cards come formatted (exFAT or FAT),
// made in an image file and mounted through FUSE at a fresh folder: no
// hard links, no swapping of names, no unnamed files, letter case ignored,
// and on FAT no permissions. unmount() unmounts plainly, as a user ejecting
// the disk does, so that a descriptor still open in it makes it fail.
// Where mounting is not possible (not root, no /dev/fuse, no loop devices,
// a tool missing), mounted() is false and why() says so.
class RemovableDisk {
public:
    enum class Format { ExFat, Fat };

    explicit RemovableDisk(Format format);
    ~RemovableDisk();
    RemovableDisk(const RemovableDisk&) = delete;
    RemovableDisk& operator=(const RemovableDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // The mounted folder, and a path inside it.
    const std::string& path() const { return mountPoint_; }
    std::string path(const std::string& name) const { return mountPoint_ + "/" + name; }
    // Unmounts without forcing; false (and errno) when the disk is busy.
    bool unmount();

private:
    bool run(const std::string& command, const std::string& what, std::string* output = nullptr);
    void detachLoop();

    TempFolder work_{"removable_disk"};
    std::string image_;
    std::string mountPoint_;
    std::string loopDevice_;
    bool mounted_ = false;
    std::string why_;
};
