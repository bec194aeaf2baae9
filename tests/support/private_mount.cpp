#include "private_mount.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

PrivateMount::PrivateMount(const std::string& source, const std::string& folder, const char* type,
                           unsigned long flags, const char* options)
    : folder_(folder)
{
    mounted_ = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(source.c_str(), folder.c_str(), type, flags, options) == 0;
    if (!mounted_) {
        failure_ = std::string(geteuid() == 0 ? "" : "needs root: ") + "cannot mount " + (type ? type : source) +
                   " over " + folder + " (" + std::strerror(errno) + ")";
    }
}

PrivateMount::~PrivateMount()
{
    if (mounted_)
        umount(folder_.c_str());
}
