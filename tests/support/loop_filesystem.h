#pragma once

#include "private_mount.h"
#include "run_program.h"

#include <optional>
#include <string>

// A filesystem of its own for one test: made afresh in a sparse image file,
// attached to a loop device and mounted in this test process's own mount
// namespace, so that neither the mount nor the device outlives the process.
// tmpfs needs no image. Where it cannot be made, failure() says why, starting
// "needs root: " where this user may not make it.
class LoopFilesystem {
public:
    // `type` is one of ext4, xfs, btrfs and tmpfs; `options` go to mount.
    explicit LoopFilesystem(const std::string& type, const std::string& options = "");
    ~LoopFilesystem();
    LoopFilesystem(const LoopFilesystem&) = delete;
    LoopFilesystem& operator=(const LoopFilesystem&) = delete;

    bool mounted() const { return mount_ && mount_->mounted(); }
    const std::string& failure() const { return failure_; }
    const std::string& path() const { return folder_; }
    std::string operator/(const std::string& name) const { return folder_ + "/" + name; }
    // Whether the filesystem keeps its files on a device, so that mounting
    // it again shows what reached the disk.
    bool onDisk() const { return loop_ >= 0; }

    // Writes everything out, as sync does.
    bool sync() const;
    // Stops the filesystem as a crash would: its journal goes to the disk,
    // file data not yet written never does. False where the kernel cannot
    // shut this filesystem down.
    bool crash() const;
    // Unmounts and mounts the device again; false where that failed.
    bool remount();

private:
    ScratchFolder scratch_; // the image and the folder mounted over
    std::string type_;
    std::string options_;
    std::string folder_;
    std::string device_;
    int loop_ = -1; // held open: the device goes when it closes unmounted
    std::optional<PrivateMount> mount_;
    std::string failure_;
};
