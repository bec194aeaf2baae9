#include "file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

int fillFile(int file, const std::string& bytes)
{
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
        return EFBIG;
    if (fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = pwrite(file, bytes.data() + done, bytes.size() - done, off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        done += size_t(put);
    }
    // Whatever was longer before goes: no tail of older content survives.
    return ftruncate(file, off_t(bytes.size())) == 0 ? 0 : errno;
}
