#include "private_mount.h"

#include <sched.h>
#include <sys/mount.h>

PrivateMount::PrivateMount(const std::string& source, const std::string& folder, const char* type,
                           unsigned long flags, const char* options)
    : folder_(folder)
{
    mounted_ = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(source.c_str(), folder.c_str(), type, flags, options) == 0;
}

PrivateMount::~PrivateMount()
{
    if (mounted_)
        umount(folder_.c_str());
}
