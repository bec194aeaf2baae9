#include "loop_filesystem.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The smallest image each mkfs accepts (xfsprogs wants 300 MB since its log
// grew to 64 MB). The files are sparse: only what mkfs writes takes room.
long long imageMegabytes(const std::string& type)
{
    if (type == "xfs")
        return 300;
    if (type == "btrfs")
        return 110;
    assert(type == "ext4");
    return 32;
}

// A command's exit status, its output thrown away. Debian keeps the tools
// in sbin, which a user's PATH may leave out even under sudo.
int runQuietly(const std::string& command)
{
    const int status = std::system(("PATH=/usr/sbin:/sbin:$PATH " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string systemError()
{
    return std::strerror(errno);
}

// The image on a free loop device, which is detached once `loop` closes and
// nothing mounts it. Another process may take the device the kernel named
// free before this one configures it: then the next is asked for.
int attachLoopDevice(int image, std::string& device, std::string& failure)
{
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        failure = "no loop devices here (/dev/loop-control: " + systemError() + ")";
        return -1;
    }
    int loop = -1;
    for (int tries = 0; loop < 0 && tries < 20; ++tries) {
        const int number = ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            failure = "no free loop device (" + systemError() + ")";
            break;
        }
        device = "/dev/loop" + std::to_string(number);
        loop = open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            failure = "cannot open " + device + " (" + systemError() + ")";
            break;
        }
        loop_config config{};
        config.fd = __u32(image);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            const int error = errno;
            close(loop);
            loop = -1;
            if (error != EBUSY) {
                failure = "cannot attach " + device + " (" + std::strerror(error) + ")";
                break;
            }
        }
    }
    if (loop < 0 && failure.empty())
        failure = "every loop device was taken meanwhile";
    close(control);
    return loop;
}

} // namespace

LoopFilesystem::LoopFilesystem(const std::string& type, const std::string& options)
    : type_(type), options_(options), folder_(scratch_ / "mounted")
{
    if (mkdir(folder_.c_str(), 0777) != 0 || chmod(folder_.c_str(), 0777) != 0) {
        failure_ = "cannot make " + folder_ + " (" + systemError() + ")";
        return;
    }
    if (type == "tmpfs") {
        mount_.emplace("tmpfs", folder_, "tmpfs", 0, options.c_str());
        failure_ = mount_->failure();
        return;
    }
    if (geteuid() != 0) {
        failure_ = "needs root: attaches a loop device to mount " + type;
        return;
    }
    const std::string image = scratch_ / (type + ".img");
    writeFile(image, "");
    if (truncate(image.c_str(), imageMegabytes(type) << 20) != 0) {
        failure_ = "cannot size " + image + " (" + systemError() + ")";
        return;
    }
    // ext4 keeps no blocks for root: every user sees the same room.
    const int made = runQuietly("mkfs." + type + " -q " + (type == "ext4" ? "-F -m 0 " : "-f ") + image);
    if (made != 0) {
        failure_ = made == 127 ? "mkfs." + type + " is not installed" : "mkfs." + type + " failed";
        return;
    }
    const int file = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        failure_ = "cannot open " + image + " (" + systemError() + ")";
        return;
    }
    loop_ = attachLoopDevice(file, device_, failure_);
    close(file);
    if (loop_ >= 0)
        remount();
}

LoopFilesystem::~LoopFilesystem()
{
    mount_.reset();
    if (loop_ >= 0)
        close(loop_);
}

bool LoopFilesystem::sync() const
{
    const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && syncfs(folder) == 0;
    if (folder >= 0)
        close(folder);
    return synced;
}

bool LoopFilesystem::crash() const
{
    // XFS's shut-down call, which ext4 answers too: -f writes out the log.
    return runQuietly("xfs_io -x -c 'shutdown -f' " + folder_) == 0;
}

bool LoopFilesystem::remount()
{
    assert(onDisk());
    mount_.reset();
    mount_.emplace(device_, folder_, type_.c_str(), 0, options_.c_str());
    failure_ = mount_->failure();
    return mount_->mounted();
}
