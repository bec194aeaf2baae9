#include "file_attributes.h"

#include "inode_flags.h"

#include "common/result.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The names of a file's extended attributes (ACLs among them), or why they
// cannot be read.
[[nodiscard]] Result<Names, WriteFailure> attributeNames(int file)
{
    for (;;) {
        const ssize_t size = flistxattr(file, nullptr, 0);
        if (size < 0 && errno == ENOTSUP)
            return Names();
        if (size < 0)
            return systemFailure(errno);
        if (size == 0)
            return Names();
        std::string list(size_t(size), '\0');
        const ssize_t got = flistxattr(file, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue; // an attribute was added meanwhile
        if (got < 0)
            return systemFailure(errno);
        Names names;
        for (size_t at = 0; at < size_t(got); at += names.back().size() + 1)
            names.emplace_back(list.c_str() + at);
        return names;
    }
}

[[nodiscard]] Result<std::string, WriteFailure> attributeValue(int file, const std::string& name)
{
    for (;;) {
        const ssize_t size = fgetxattr(file, name.c_str(), nullptr, 0);
        if (size < 0)
            return systemFailure(errno);
        std::string value(size_t(size), '\0');
        const ssize_t got = fgetxattr(file, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return systemFailure(errno);
        value.resize(size_t(got));
        return value;
    }
}

// A write removes a file's capabilities, whoever writes (the kernel's
// file_remove_privs): a new picture is no longer the program they were given to.
constexpr const char* capabilities = "security.capability";

// Whether this process may keep set-user-ID and set-group-ID bits as it
// writes a file: with CAP_FSETID, as the kernel lets root.
bool maySetIds()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    static_assert(CAP_FSETID < 32 * _LINUX_CAPABILITY_U32S_3);
    return syscall(SYS_capget, &header, data) == 0 && (data[CAP_FSETID / 32].effective >> (CAP_FSETID % 32)) & 1;
}

// The mode a plain write by this process leaves: the kernel clears the
// set-user-ID bit, and the set-group-ID bit where the group may execute
// (without that it marks mandatory locking, and stays), unless the writer
// has CAP_FSETID.
mode_t modeAfterWrite(mode_t mode)
{
    mode_t dropped = S_ISUID;
    if (mode & S_IXGRP)
        dropped |= S_ISGID;
    if ((mode & dropped) == 0 || maySetIds())
        return mode;
    return mode & ~dropped;
}

// The copy may have inherited attributes of its own from its folder (a
// default ACL, say): it ends up with exactly the original's, but for those
// a write takes away.
[[nodiscard]] std::optional<WriteFailure> copyAttributes(int original, int copy)
{
    Result<Names, WriteFailure> wanted = attributeNames(original);
    if (!wanted)
        return wanted.failure();
    const Result<Names, WriteFailure> inherited = attributeNames(copy);
    if (!inherited)
        return inherited.failure();
    std::erase(*wanted, capabilities);
    for (const std::string& name : *inherited) {
        if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() && fremovexattr(copy, name.c_str()) != 0)
            return systemFailure(errno);
    }
    for (const std::string& name : *wanted) {
        const Result<std::string, WriteFailure> value = attributeValue(original, name);
        if (!value)
            return value.failure();
        if (fsetxattr(copy, name.c_str(), value->data(), value->size(), 0) != 0)
            return systemFailure(errno);
    }
    return std::nullopt;
}

} // namespace

std::optional<WriteFailure> takeOverAttributes(int original, const struct stat& status, int copy)
{
    // Ownership first: a change of owner clears the set-user-ID and
    // set-group-ID bits, which the mode then puts back.
    struct stat current;
    if (fstat(copy, &current) != 0)
        return systemFailure(errno);
    if ((current.st_uid != status.st_uid || current.st_gid != status.st_gid) &&
        fchown(copy, status.st_uid, status.st_gid) != 0)
        return systemFailure(errno);
    const mode_t mode = modeAfterWrite(status.st_mode);
    if (std::optional<WriteFailure> failure = copyAttributes(original, copy))
        return failure;
    if (fchmod(copy, mode & 07777) != 0 || fstat(copy, &current) != 0)
        return systemFailure(errno);
    // fchmod drops a set-group-ID bit it may not set, without an error.
    if (current.st_uid != status.st_uid || current.st_gid != status.st_gid || current.st_mode != mode)
        return systemFailure(EPERM);
    return copyInodeFlags(original, copy);
}
