#include "new_file.h"

#include "file_bytes.h"
#include "file_entry.h"
#include "inode_flags.h"
#include "interrupts.h"
#include "retry_limits.h"
#include "temporary_name.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The filesystem refuses hard links (FAT, some FUSE and network ones).
bool refusesLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// The file this run made under a temporary name in a folder, removed when it
// goes out of scope if the name still leads to that file.
class TemporaryFile {
public:
    explicit TemporaryFile(int folder) : folder_(folder) {}
    ~TemporaryFile()
    {
        if (file_ && leadsTo(folder_, name_, status_))
            unlinkat(folder_, name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file exclusively under a fresh random name beginning with
    // `prefix`, and has interrupts remove it. Why not, when it could not be
    // created.
    [[nodiscard]] std::optional<WriteFailure> create(std::string_view prefix, RemoveOnInterrupt& removal)
    {
        for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
            Result<std::string, WriteFailure> name = unpredictableName(prefix);
            if (!name)
                return name.failure();
            name_ = std::move(*name);
            const HoldSignals creating; // no interrupt between the create and the arming
            // 0666 and the folder's default ACL, as a plain create gives them.
            UniqueFd file(openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
            if (!file && errno == EEXIST)
                continue;
            if (!file)
                return systemFailure(errno);
            if (fstat(file.get(), &status_) != 0) {
                const int error = errno;
                unlinkat(folder_, name_.c_str(), 0);
                return systemFailure(error);
            }
            file_ = std::move(file);
            removal.arm(folder_, name_, status_);
            return std::nullopt;
        }
        return systemFailure(EEXIST);
    }

    int file() const { return file_.get(); }
    const std::string& name() const { return name_; }

private:
    int folder_;
    std::string name_;
    UniqueFd file_;
    struct stat status_ {};
};

// The last way, where the filesystem takes no temporary name, or neither
// links nor renames without replacing: the file is created under its name
// and written there, as a plain write does, and like one's it stays if the
// write fails.
Attempt writeUnderItsName(const FileEntry& entry, const StreamWriter& write)
{
    const UniqueFd file(
        openat(entry.folder.get(), entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file && errno == EEXIST)
        return Written::NameChanged;
    if (!file)
        return systemFailure(errno);
    if (std::optional<WriteFailure> failure = streamInto(file.get(), write))
        return *failure;
    return Written::Done;
}

// Without unnamed files: the bytes are written under a random temporary
// name, created exclusively, which then gives the file the entry's name in
// a step that never replaces what has it meanwhile, and goes. Interrupts and
// failures remove the temporary name, never the entry's.
Attempt writeUnderTemporaryName(const FileEntry& entry, std::string_view prefix, const StreamWriter& write)
{
    const int folder = entry.folder.get();
    // A folder that keeps every name it is given would keep the temporary one.
    if (folderIsFixed(folder))
        return writeUnderItsName(entry, write);
    RemoveOnInterrupt removal; // in place before the file exists
    {
        TemporaryFile temporary(folder);
        // A temporary name may need room the name itself does not (more of
        // FAT's long-name entries, say): whatever stops it, a create under
        // the name either works or fails for the reason a plain write's
        // would.
        if (temporary.create(prefix, removal))
            return writeUnderItsName(entry, write);
        if (std::optional<WriteFailure> failure = streamInto(temporary.file(), write))
            return *failure;
        const HoldSignals naming; // the temporary name goes before any signal ends the run
        const char* const from = temporary.name().c_str();
        if (linkat(folder, from, folder, entry.name.c_str(), 0) == 0)
            return Written::Done;
        if (errno == EEXIST)
            return Written::NameChanged;
        if (!refusesLinks(errno))
            return systemFailure(errno);
        if (renameat2(folder, from, folder, entry.name.c_str(), RENAME_NOREPLACE) == 0)
            return Written::Done;
        if (errno == EEXIST)
            return Written::NameChanged;
        if (errno != EINVAL && errno != ENOSYS)
            return systemFailure(errno);
    }
    return writeUnderItsName(entry, write);
}

} // namespace

Attempt writeNewFile(const std::string& path, std::string_view temporaryPrefix, const StreamWriter& write)
{
    const Result<FileEntry, WriteFailure> entry = entryOfPath(path);
    if (!entry)
        return entry.failure();
    const UniqueFd file(openat(entry->folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    // Whatever stops an unnamed file, the filesystem having none or the
    // folder being gone or closed to us, a create under a name either works
    // or fails for the reason a plain write's would.
    if (!file)
        return writeUnderTemporaryName(*entry, temporaryPrefix, write);
    if (std::optional<WriteFailure> failure = streamInto(file.get(), write))
        return *failure;
    // Unlike a rename, a link never replaces what has the name meanwhile.
    const std::string source = descriptorPath(file.get());
    if (linkat(AT_FDCWD, source.c_str(), entry->folder.get(), entry->name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return Written::Done;
    if (errno == EEXIST)
        return Written::NameChanged;
    // Without /proc the unnamed file has no name to be linked by.
    if (errno == ENOENT && access(source.c_str(), F_OK) != 0)
        return writeUnderTemporaryName(*entry, temporaryPrefix, write);
    return systemFailure(errno);
}
