#include "file_attributes.h"

#include <algorithm>
#include <cerrno>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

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
// file_remove_privs): new bytes are no longer the program they were given to.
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
// default ACL, say): it ends up with exactly the wanted ones, but for those
// a write takes away.
[[nodiscard]] std::optional<WriteFailure> giveExtended(const Attributes& wanted, int copy)
{
    const Result<Names, WriteFailure> inherited = attributeNames(copy);
    if (!inherited)
        return inherited.failure();
    const auto isWanted = [&](const std::string& name) {
        return name != capabilities && std::any_of(wanted.extended.begin(), wanted.extended.end(),
                                                   [&](const auto& attribute) { return attribute.first == name; });
    };
    for (const std::string& name : *inherited) {
        if (!isWanted(name) && fremovexattr(copy, name.c_str()) != 0)
            return systemFailure(errno);
    }
    for (const auto& [name, value] : wanted.extended) {
        if (name != capabilities && fsetxattr(copy, name.c_str(), value.data(), value.size(), 0) != 0)
            return systemFailure(errno);
    }
    return std::nullopt;
}

} // namespace

Result<Attributes, WriteFailure> readAttributes(int file)
{
    struct stat status;
    if (fstat(file, &status) != 0)
        return systemFailure(errno);
    Attributes attributes;
    attributes.owner = status.st_uid;
    attributes.group = status.st_gid;
    attributes.mode = status.st_mode & 07777;
    Result<Names, WriteFailure> names = attributeNames(file);
    if (!names)
        return names.failure();
    std::sort(names->begin(), names->end());
    for (std::string& name : *names) {
        Result<std::string, WriteFailure> value = attributeValue(file, name);
        if (!value)
            return value.failure();
        attributes.extended.emplace_back(std::move(name), std::move(*value));
    }
    attributes.flags = inodeFlags(file);
    attributes.layout = layoutOf(file);
    return attributes;
}

std::optional<WriteFailure> giveLayout(const Attributes& wanted, int copy)
{
    return wanted.layout ? setLayout(copy, *wanted.layout) : std::nullopt;
}

std::optional<WriteFailure> giveAttributes(const Attributes& wanted, int copy)
{
    if (std::optional<WriteFailure> failure = giveLayout(wanted, copy))
        return failure;
    // Ownership first: a change of owner clears the set-user-ID and
    // set-group-ID bits, which the mode then puts back.
    struct stat current;
    if (fstat(copy, &current) != 0)
        return systemFailure(errno);
    if ((current.st_uid != wanted.owner || current.st_gid != wanted.group) &&
        fchown(copy, wanted.owner, wanted.group) != 0)
        return systemFailure(errno);
    if (std::optional<WriteFailure> failure = giveExtended(wanted, copy))
        return failure;
    const mode_t mode = modeAfterWrite(wanted.mode);
    if (fchmod(copy, mode) != 0 || fstat(copy, &current) != 0)
        return systemFailure(errno);
    // fchmod drops a set-group-ID bit it may not set, without an error.
    if (current.st_uid != wanted.owner || current.st_gid != wanted.group || (current.st_mode & 07777) != mode)
        return systemFailure(EPERM);
    // Last: an immutable or append-only copy takes no more changes.
    return wanted.flags ? setInodeFlags(copy, *wanted.flags) : std::nullopt;
}
