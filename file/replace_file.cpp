#include "replace_file.h"

#include "file_attributes.h"
#include "interrupts.h"
#include "open_target.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>

namespace {

// A bitmap goes out a row, 3 KB, at a time: stdio's own 4 KiB buffer would
// make a 1000-pixel one 733 writes, this one 46.
constexpr size_t writeBufferBytes = size_t{1} << 16;

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Runs `write` on a stream over `file`, which stays open. Returns 0 or the
// system's error.
int streamInto(int file, const std::function<bool(FILE*)>& write)
{
    UniqueFd copy(fcntl(file, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return errno;
    // Outlives the stream that writes through it.
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(writeBufferBytes);
    FilePtr stream(fdopen(copy.get(), "wb"));
    if (!stream)
        return errno;
    copy.release();
    std::setvbuf(stream.get(), buffer.get(), _IOFBF, writeBufferBytes);
    errno = 0;
    const bool written = write(stream.get()) && std::fflush(stream.get()) == 0;
    const int error = errno ? errno : EIO;
    const bool closed = std::fclose(stream.release()) == 0;
    if (!written)
        return error;
    return closed ? 0 : errno;
}

// The whole file as `write` makes it, held in memory.
std::optional<std::string> writeToMemory(const std::function<bool(FILE*)>& write, int& error)
{
    char* data = nullptr;
    size_t size = 0;
    FilePtr stream(open_memstream(&data, &size));
    if (!stream) {
        error = errno;
        return std::nullopt;
    }
    errno = 0;
    const bool written = write(stream.get());
    error = errno ? errno : EIO;
    stream.reset(); // sets data and size
    const std::unique_ptr<char, decltype(&std::free)> owned(data, std::free);
    if (!written || !data)
        return std::nullopt;
    return std::string(data, size);
}

std::optional<std::string> readWhole(int file, int& error)
{
    struct stat status;
    if (fstat(file, &status) != 0) {
        error = errno;
        return std::nullopt;
    }
    std::string bytes(size_t(status.st_size), '\0');
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t got = pread(file, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            return std::nullopt;
        }
        done += size_t(got);
    }
    return bytes;
}

// Rewrites the file in place with `bytes`. Room is claimed first, so that a
// full disk or a file-size limit stops the write before the file changes.
int overwrite(int file, const std::string& bytes)
{
    // Another velmora writing this file in place waits its turn: two at once
    // would leave a mix of both pictures.
    if (flock(file, LOCK_EX) != 0)
        return errno;
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
        return EFBIG;
    if (fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;

    const DeferInterrupts whole;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = pwrite(file, bytes.data() + done, bytes.size() - done, off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        done += size_t(put);
    }
    return ftruncate(file, off_t(bytes.size())) == 0 ? 0 : errno;
}

// An unnamed file in the target's folder that already has everything of the
// target a plain write would keep; nothing when it cannot have all of it.
UniqueFd makeReplacement(const FileEntry& entry, const Target& target)
{
    // The other names of a file with several links would keep the old picture.
    if (target.status.st_nlink != 1)
        return {};
    UniqueFd replacement(openat(entry.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!replacement || !takeOverAttributes(target.file.get(), target.status, replacement.get()))
        return {};
    return replacement;
}

// Gives the finished replacement the target's name in one step: it is linked
// under a temporary name, then renamed over the target. Interrupts wait
// meanwhile, so that no temporary name is left behind.
bool putInPlace(int replacement, const FileEntry& entry)
{
    const DeferInterrupts whole;
    const std::string source = "/proc/self/fd/" + std::to_string(replacement);
    const int folder = entry.folder.get();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = ".velmora-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (linkat(AT_FDCWD, source.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (renameat(folder, name.c_str(), folder, entry.name.c_str()) == 0)
            return true;
        unlinkat(folder, name.c_str(), 0);
        return false;
    }
    return false;
}

std::optional<WriteFailure> writeNewFile(const Target& target, const std::optional<FileEntry>& entry,
                                        const std::function<bool(FILE*)>& write)
{
    if (flock(target.file.get(), LOCK_EX) != 0)
        return systemFailure(errno);
    std::optional<RemoveOnInterrupt> removal;
    if (entry)
        removal.emplace(entry->folder.get(), entry->name, target.status);
    const int error = streamInto(target.file.get(), write);
    if (error == 0)
        return std::nullopt;
    if (entry && leadsTo(*entry, target.status))
        unlinkat(entry->folder.get(), entry->name.c_str(), 0);
    return systemFailure(error);
}

std::optional<WriteFailure> replaceExistingFile(const Target& target, const std::optional<FileEntry>& entry,
                                               const std::function<bool(FILE*)>& write)
{
    int error = 0;
    std::optional<std::string> bytes;
    if (UniqueFd replacement = entry ? makeReplacement(*entry, target) : UniqueFd()) {
        if ((error = streamInto(replacement.get(), write)) != 0)
            return systemFailure(error);
        if (putInPlace(replacement.get(), *entry))
            return std::nullopt;
        // The folder would not take it after all (a bind-mounted file, say):
        // what was written goes into the file itself.
        bytes = readWhole(replacement.get(), error);
    } else {
        bytes = writeToMemory(write, error);
    }
    if (!bytes)
        return systemFailure(error);
    error = overwrite(target.file.get(), *bytes);
    return error ? std::optional(systemFailure(error)) : std::nullopt;
}

} // namespace

std::optional<WriteFailure> replaceFile(const std::string& path, const std::function<bool(FILE*)>& write)
{
    WriteFailure failure;
    const std::optional<Target> target = openTarget(path, failure);
    if (!target)
        return failure;
    std::optional<FileEntry> entry = locateFile(target->file.get(), target->status);
    if (!target->created)
        return replaceExistingFile(*target, entry, write);
    // Without the kernel's word on where a new file is, it can still be found
    // by the name it was created under, unless a symbolic link led there.
    if (!entry && target->createdAtName)
        entry = FileEntry{UniqueFd(AT_FDCWD), path};
    return writeNewFile(*target, entry, write);
}
