#include "private_mount.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr char privateRoot[] = "making / private";

// Whether this process holds CAP_SYS_ADMIN, which mounting needs, as the
// kernel lists it for the process.
bool holdsSystemAdministration()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("CapEff:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> CAP_SYS_ADMIN) & 1;
    }
    return false;
}

// Why the kernel refused root a step that root takes on a machine of its
// own: a container takes CAP_SYS_ADMIN away or filters the call, and a
// chroot's / is no mount point that could be made private.
std::string whyRootMayNot(const std::string& what, const std::string& step, int error)
{
    const std::string failed =
        "root cannot mount " + what + " here: " + step + " failed (" + std::strerror(error) + ")";
    if (error == EPERM && holdsSystemAdministration())
        return failed + ", refused by a security policy (seccomp, AppArmor or SELinux, as in a container)";
    if (error == EPERM)
        return failed + ", without CAP_SYS_ADMIN (as in a container)";
    if (error == EINVAL && step == privateRoot)
        return failed + ": / is not a mount point (as in a chroot)";
    return failed;
}

// Why mounting `what` failed at `step`, with errno as the step left it.
std::string mountFailure(const std::string& what, const char* step)
{
    const int error = errno;
    if (geteuid() == 0)
        return whyRootMayNot(what, step, error);
    return "needs root: cannot mount " + what + " (" + std::strerror(error) + ")";
}

// The step of making a mount namespace of this process's own that failed,
// with errno set; nothing when both worked.
const char* failedNamespaceStep()
{
    if (unshare(CLONE_NEWNS) != 0)
        return "making a mount namespace";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return privateRoot;
    return nullptr;
}

} // namespace

std::string enterPrivateMountNamespace()
{
    const char* const step = failedNamespaceStep();
    return step ? mountFailure("a filesystem of the test's own", step) : "";
}

PrivateMount::PrivateMount(const std::string& source, const std::string& folder, const char* type,
                           unsigned long flags, const char* options)
    : folder_(folder)
{
    const char* step = failedNamespaceStep();
    if (!step && mount(source.c_str(), folder.c_str(), type, flags, options) != 0)
        step = "mounting";
    mounted_ = step == nullptr;
    if (!mounted_)
        failure_ = mountFailure(std::string(type ? type : source) + " over " + folder, step);
}

PrivateMount::~PrivateMount()
{
    if (mounted_)
        umount(folder_.c_str());
}
