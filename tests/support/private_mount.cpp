#include "private_mount.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// With errno as the failed call left it.
std::string mountFailure(const std::string& what)
{
    const int error = errno;
    return std::string(geteuid() == 0 ? "" : "needs root: ") + what + " (" + std::strerror(error) + ")";
}

bool ownMountNamespace()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

std::string enterPrivateMountNamespace()
{
    return ownMountNamespace() ? "" : mountFailure("cannot make a mount namespace of the test's own");
}

PrivateMount::PrivateMount(const std::string& source, const std::string& folder, const char* type,
                           unsigned long flags, const char* options)
    : folder_(folder)
{
    mounted_ = ownMountNamespace() && mount(source.c_str(), folder.c_str(), type, flags, options) == 0;
    if (!mounted_)
        failure_ = mountFailure("cannot mount " + std::string(type ? type : source) + " over " + folder);
}

PrivateMount::~PrivateMount()
{
    if (mounted_)
        umount(folder_.c_str());
}
