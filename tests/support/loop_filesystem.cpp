#include "loop_filesystem.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The smallest image each mkfs accepts (xfsprogs wants 300 MB since its log
// grew to 64 MB). The files are sparse: only what mkfs writes takes room.
long long imageMegabytes(const std::string& type)
{
    if (type == "xfs")
        return 300;
    if (type == "btrfs")
        return 110;
    assert(type == "ext4" || type == "vfat");
    return 32;
}

bool isFuse(const std::string& type)
{
    return type == "vfat" || type == "bindfs";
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

// How long a FUSE daemon may take to mount its filesystem, or to end once
// it is unmounted.
constexpr int fuseWaitMilliseconds = 10000;

// A descriptor that becomes readable when the process ends.
int processHandle(pid_t process)
{
    return int(syscall(SYS_pidfd_open, process, 0));
}

// Starts `command` as a child that leaves nothing of this process's open, its
// output thrown away; it is ended when this thread ends. Its process ID, or
// -1.
pid_t startDaemon(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0 || dup2(nothing, STDERR_FILENO) < 0 ||
            close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0 || prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

bool isFuseMount(const std::string& folder)
{
    struct statfs filesystem;
    return statfs(folder.c_str(), &filesystem) == 0 && filesystem.f_type == FUSE_SUPER_MAGIC;
}

} // namespace

LoopFilesystem::LoopFilesystem(const FilesystemSpec& spec) : spec_(spec), folder_(scratch_ / "mounted")
{
    if (mkdir(folder_.c_str(), 0777) != 0 || chmod(folder_.c_str(), 0777) != 0) {
        failure_ = "cannot make " + folder_ + " (" + systemError() + ")";
        return;
    }
    if (spec.type == "tmpfs") {
        mount_.emplace("tmpfs", folder_, "tmpfs", 0, spec.mountOptions.c_str());
        failure_ = mount_->failure();
    } else if (isFuse(spec.type)) {
        serveThroughFuse();
    } else if (geteuid() != 0) {
        failure_ = "needs root: attaches a loop device to mount " + spec.type;
    } else {
        makeOnDisk();
    }
}

void LoopFilesystem::makeOnDisk()
{
    const std::string& type = spec_.type;
    const std::string image = scratch_ / (type + ".img");
    writeFile(image, "");
    if (truncate(image.c_str(), imageMegabytes(type) << 20) != 0) {
        failure_ = "cannot size " + image + " (" + systemError() + ")";
        return;
    }
    // ext4 keeps no blocks for root: every user sees the same room.
    const int made = runQuietly("mkfs." + type + " -q " + (type == "ext4" ? "-F -m 0 " : "-f ") +
                                spec_.makeOptions + " " + image);
    if (made != 0) {
        failure_ = made == 127 ? "mkfs." + type + " is not installed" : "mkfs." + type + " failed";
        return;
    }
    assert(spec_.tuneOptions.empty() || type == "ext4");
    if (!spec_.tuneOptions.empty() && runQuietly("tune2fs " + spec_.tuneOptions + " " + image) != 0) {
        failure_ = "tune2fs " + spec_.tuneOptions + " failed";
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

void LoopFilesystem::serveThroughFuse()
{
    // Debian's /dev/fuse is root's alone; fusermount, which lets users mount,
    // mounts where every process sees it.
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        failure_ = std::string(geteuid() == 0 ? "" : "needs root: ") + "FUSE needs /dev/fuse (" + systemError() + ")";
        return;
    }
    failure_ = enterPrivateMountNamespace();
    if (!failure_.empty())
        return;
    std::vector<std::string> command;
    if (spec_.type == "vfat") {
        const std::string image = this->image();
        writeFile(image, "");
        if (truncate(image.c_str(), imageMegabytes("vfat") << 20) != 0 ||
            runQuietly("mkfs.fat " + spec_.makeOptions + " " + image) != 0) {
            failure_ = "mkfs.fat " + spec_.makeOptions + " failed";
            return;
        }
        command = {"fusefat", "-f", "-o", "rw+", image, folder_};
    } else {
        const std::string backing = scratch_ / "backing";
        if (mkdir(backing.c_str(), 0777) != 0 || chmod(backing.c_str(), 0777) != 0) {
            failure_ = "cannot make " + backing + " (" + systemError() + ")";
            return;
        }
        command = {"bindfs", "-f", backing, folder_};
    }
    if (!spec_.mountOptions.empty())
        command.insert(command.end(), {"-o", spec_.mountOptions});
    // Each mount or unmount in this namespace wakes a poll of its table.
    const int table = open("/proc/thread-self/mountinfo", O_RDONLY | O_CLOEXEC);
    const pid_t daemon = startDaemon(command);
    const int handle = daemon > 0 ? processHandle(daemon) : -1;
    bool up = false, ended = false;
    while (table >= 0 && handle >= 0 && !(up = isFuseMount(folder_)) && !ended) {
        pollfd events[] = {{table, POLLPRI, 0}, {handle, POLLIN, 0}};
        ended = poll(events, 2, fuseWaitMilliseconds) <= 0 || (events[1].revents & POLLIN);
    }
    if (up) {
        fuseDaemon_ = daemon;
    } else {
        failure_ = command[0] + " did not mount " + spec_.type + " (is it installed?)";
        if (daemon > 0) {
            kill(daemon, SIGKILL);
            waitpid(daemon, nullptr, 0);
        }
    }
    for (const int descriptor : {table, handle}) {
        if (descriptor >= 0)
            close(descriptor);
    }
}

LoopFilesystem::~LoopFilesystem()
{
    mount_.reset();
    if (loop_ >= 0)
        close(loop_);
    if (fuseDaemon_ <= 0)
        return;
    // Unmounted, the daemon ends by itself; one that does not is killed.
    if (umount(folder_.c_str()) != 0)
        umount2(folder_.c_str(), MNT_DETACH);
    const int handle = processHandle(fuseDaemon_);
    pollfd ended{handle, POLLIN, 0};
    if (handle < 0 || poll(&ended, 1, fuseWaitMilliseconds) != 1)
        kill(fuseDaemon_, SIGKILL);
    if (handle >= 0)
        close(handle);
    waitpid(fuseDaemon_, nullptr, 0);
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
    mount_.emplace(device_, folder_, spec_.type.c_str(), 0, spec_.mountOptions.c_str());
    failure_ = mount_->failure();
    return mount_->mounted();
}
