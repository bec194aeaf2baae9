#pragma once

#include "private_mount.h"
#include "run_program.h"

#include <optional>
#include <string>
#include <sys/types.h>

// What filesystem a test makes, and how.
struct FilesystemSpec {
    // ext4, xfs, btrfs or tmpfs; or through FUSE, vfat (served by fusefat
    // from an image) or bindfs (over a folder of the test's own).
    std::string type;
    std::string mountOptions = "";
    std::string makeOptions = ""; // to mkfs, after the test's own
    std::string tuneOptions = ""; // to tune2fs before the first mount, ext4 only
};

// A filesystem of its own for one test: made afresh in a sparse image file,
// attached to a loop device and mounted in this test process's own mount
// namespace, so that neither the mount nor the device outlives the process.
// tmpfs needs no image; a FUSE filesystem's daemon is the test's child, in
// the same namespace, and is stopped with the mount. Where it cannot be
// made, failure() says why, starting "needs root: " where this user may not
// make it.
class LoopFilesystem {
public:
    explicit LoopFilesystem(const FilesystemSpec& spec);
    ~LoopFilesystem();
    LoopFilesystem(const LoopFilesystem&) = delete;
    LoopFilesystem& operator=(const LoopFilesystem&) = delete;

    bool mounted() const { return fuseDaemon_ > 0 || (mount_ && mount_->mounted()); }
    const std::string& failure() const { return failure_; }
    const std::string& path() const { return folder_; }
    std::string operator/(const std::string& name) const { return folder_ + "/" + name; }
    // Whether the filesystem keeps its files on a device, so that mounting
    // it again shows what reached the disk.
    bool onDisk() const { return loop_ >= 0; }
    // The image a FUSE filesystem serves (vfat), which its daemon writes
    // through to.
    std::string image() const { return scratch_ / (spec_.type + ".img"); }

    // Writes everything out, as sync does.
    bool sync() const;
    // Stops the filesystem as a crash would: its journal goes to the disk,
    // file data not yet written never does. False where the kernel cannot
    // shut this filesystem down.
    bool crash() const;
    // Unmounts and mounts the device again; false where that failed.
    bool remount();

private:
    void makeOnDisk();
    void serveThroughFuse();

    ScratchFolder scratch_; // the image, the folder mounted over, bindfs's folder
    FilesystemSpec spec_;
    std::string folder_;
    std::string device_;
    int loop_ = -1; // held open: the device goes when it closes unmounted
    std::optional<PrivateMount> mount_;
    pid_t fuseDaemon_ = -1;
    std::string failure_;
};
