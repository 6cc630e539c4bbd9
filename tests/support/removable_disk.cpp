/*
 * Builds a removable-style disk for a test. It checks for root, /dev/fuse and the tools first,
 * then makes the image file with truncate, formats it and mounts it through FUSE; an exFAT image
 * is first attached to a loop device. Each failure leaves mounted_ false with why_ set, and the
 * destructor unmounts plainly, falling back to a lazy detach.
 */
#include "removable_disk.h"

#include "file_bytes.h"
#include "shell_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr const char* kImageSize = "32M";

} // namespace

// work_ is declared before image_ and mountPoint_, so its folder exists when their paths are
// built, and it is destroyed only after the destructor body has unmounted.
RemovableDisk::RemovableDisk(Format format)
    : image_(work_.path("disk.img")), mountPoint_(work_.path("mounted")) {
    const bool exfat = format == Format::ExFat;
    if (::geteuid() != 0) {
        why_ = "mounting a file system image takes root";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_ = std::string("no usable /dev/fuse: ") + std::strerror(errno);
        return;
    }
    if (exfat ? !haveTools({"mkfs.exfat", "mount.exfat-fuse", "losetup"})
              : !haveTools({"mkfs.vfat", "fusefat"})) {
        why_ = exfat ? "mkfs.exfat, mount.exfat-fuse or losetup missing (exfatprogs, exfat-fuse)"
                     : "mkfs.vfat or fusefat missing (dosfstools, fusefat)";
        return;
    }
    std::filesystem::create_directory(mountPoint_);
    const std::string image = shellQuoted(image_), folder = shellQuoted(mountPoint_);
    if (!run("truncate -s " + std::string(kImageSize) + " " + image, "making the image") ||
        !run(exfat ? "mkfs.exfat " + image : "mkfs.vfat " + image, "formatting the image"))
        return;
    if (exfat) {
        // As root the exFAT driver mounts block devices only.
        std::string device;
        if (!run("losetup --find --show " + image, "attaching a loop device", &device))
            return;
        // losetup prints the device name with a trailing newline, which would otherwise become
        // part of the path.
        while (!device.empty() && device.back() == '\n')
            device.pop_back();
        loopDevice_ = device;
        mounted_ =
            run("mount.exfat-fuse " + shellQuoted(loopDevice_) + " " + folder, "mounting exFAT");
        // A failed mount frees the loop device at once, since no unmount will follow.
        if (!mounted_)
            detachLoop();
    } else {
        mounted_ = run("fusefat -o rw+ " + image + " " + folder, "mounting FAT");
    }
}

RemovableDisk::~RemovableDisk() {
    if (!mounted_ || unmount())
        return;
    // The test has seen the plain unmount fail; only the machine is tidied.
    std::fprintf(stderr, "removable disk at %s busy (%s): detached\n", mountPoint_.c_str(),
                 std::strerror(errno));
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
    detachLoop();
}

bool RemovableDisk::unmount() {
    if (!mounted_)
        return true;
    if (::umount2(mountPoint_.c_str(), 0) != 0)
        return false;
    mounted_ = false;
    detachLoop();
    return true;
}

bool RemovableDisk::run(const std::string& command, const std::string& what, std::string* output) {
    // What it prints goes to a file, not a pipe: a FUSE driver stays in the
    // background holding it.
    const std::string log = work_.path("command.log");
    // The parentheses make the redirection cover the whole command; when it fails, why_ records
    // the command and its output.
    const bool done = runCommand("(" + command + ") >" + shellQuoted(log) + " 2>&1") == 0;
    const std::string printed = readFileBytes(log);
    if (done && output)
        *output = printed;
    if (!done)
        why_ = what + " failed (" + command + "): " + printed;
    return done;
}

// Clearing loopDevice_ makes later calls do nothing, so both unmount and the destructor may call
// it.
void RemovableDisk::detachLoop() {
    if (!loopDevice_.empty())
        runCommand("losetup -d " + shellQuoted(loopDevice_) + " 2>/dev/null");
    loopDevice_.clear();
}
