#include "file_bytes.h"

#include "shared_blocks.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Few large writes: stdio's own 4 KiB buffer would make a 3 MB file 733
// writes, this one 46.
constexpr size_t writeBufferBytes = size_t{1} << 16;

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// The descriptor a stream writes to, and the reason its first failed write
// gave.
struct Descriptor {
    int file;
    int error = 0;
};

// A stream's writes, whole or failed with errno set.
ssize_t writeToDescriptor(void* cookie, const char* bytes, size_t size)
{
    auto* const descriptor = static_cast<Descriptor*>(cookie);
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::write(descriptor->file, bytes + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            if (descriptor->error == 0)
                descriptor->error = errno;
            return -1;
        }
        done += size_t(put);
    }
    return ssize_t(size);
}

// Why the stream did not take everything: a failed write drops what the
// stream held, so that a later flush succeeds, and only its error flag tells.
[[nodiscard]] std::optional<WriteFailure> streamFailure(FILE* stream, int error)
{
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream))
        return systemFailure(error ? error : errno);
    return std::nullopt;
}

} // namespace

std::optional<WriteFailure> streamInto(int file, const StreamWriter& write)
{
    // The stream writes to the descriptor itself: a second one, as fdopen
    // of a dup would take, may be more than the process is allowed.
    cookie_io_functions_t functions{};
    functions.write = writeToDescriptor;
    Descriptor descriptor{file};
    // Outlives the stream that writes through it. Left uninitialised, as
    // make_unique_for_overwrite would leave it (libc++ 14 lacks that).
    const std::unique_ptr<char[]> buffer(new char[writeBufferBytes]);
    FilePtr stream(fopencookie(&descriptor, "wb", functions));
    if (!stream)
        return systemFailure(errno);
    std::setvbuf(stream.get(), buffer.get(), _IOFBF, writeBufferBytes);
    std::optional<WriteFailure> failure = write(stream.get());
    if (!failure)
        failure = streamFailure(stream.get(), descriptor.error);
    // The outcome is decided; closing adds nothing to it.
    std::fclose(stream.release());
    return failure;
}

Result<std::string, WriteFailure> writeToMemory(const StreamWriter& write)
{
    char* data = nullptr;
    size_t size = 0;
    FilePtr stream(open_memstream(&data, &size));
    if (!stream)
        return systemFailure(errno);
    std::optional<WriteFailure> failure = write(stream.get());
    if (!failure)
        failure = streamFailure(stream.get(), 0);
    stream.reset(); // sets data and size
    const std::unique_ptr<char, decltype(&std::free)> owned(data, std::free);
    if (failure)
        return *failure;
    if (!data)
        return systemFailure(ENOMEM);
    return std::string(data, size);
}

Result<std::string, WriteFailure> contentOf(int file)
{
    std::string bytes;
    char block[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = pread(file, block, sizeof block, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return systemFailure(errno);
        if (got == 0)
            return bytes;
        bytes.append(block, size_t(got));
        offset += got;
    }
}

InPlacePlan planInPlace(const Filesystem& filesystem, bool sharesBlocks, off_t currentSize)
{
    return {!filesystem.copiesOnWrite && !sharesBlocks, currentSize > 0, !filesystem.forgetsOnCrash};
}

bool roomOnceEmptied(const Filesystem& filesystem, std::uint64_t ownBlocks, std::uint64_t size)
{
    const std::uint64_t block = filesystem.blockSize;
    if (block == 0)
        return false;
    const std::uint64_t needed = size / block + (size % block != 0);
    return filesystem.freeBlocks + ownBlocks * 512 / block >= needed;
}

std::optional<WriteFailure> rewriteBytes(int file, const std::string& bytes, const Filesystem& filesystem)
{
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
        return systemFailure(EFBIG);
    struct stat status;
    if (fstat(file, &status) != 0)
        return systemFailure(errno);
    const bool shared = !filesystem.copiesOnWrite && status.st_size > 0 && hasSharedBlocks(file);
    const InPlacePlan plan = planInPlace(filesystem, shared, status.st_size);
    if (plan.claimRoom && fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        // XFS claims room for the whole length, even over the blocks the file
        // has: where emptying it makes room, a plain write succeeds.
        if (error != ENOSPC || !roomOnceEmptied(filesystem, std::uint64_t(status.st_blocks), bytes.size()))
            return systemFailure(error);
    }
    if (plan.emptyFirst && ftruncate(file, 0) != 0)
        return systemFailure(errno);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = pwrite(file, bytes.data() + done, bytes.size() - done, off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return systemFailure(put < 0 ? errno : EIO);
        done += size_t(put);
    }
    // A filesystem that kept the old length through the truncate (fusefat
    // does) is cut to the new one, but only then: setting the length a file
    // already has would send it to the disk ahead of the data.
    if (fstat(file, &status) != 0)
        return systemFailure(errno);
    if (status.st_size > off_t(bytes.size()) && ftruncate(file, off_t(bytes.size())) != 0)
        return systemFailure(errno);
    if (plan.startWriteback && sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
        return systemFailure(errno);
    return std::nullopt;
}
