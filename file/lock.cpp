/*
 * Polls a non-blocking flock every lockPollInterval so that the wait can end at stopWaiting; any
 * other error gives up at once.
 */
#include "lock.h"

#include "retry_limits.h"

#include <cerrno>
#include <sys/file.h>
#include <thread>

void lockUntil(int file, std::chrono::steady_clock::time_point stopWaiting)
{
    while (flock(file, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           std::chrono::steady_clock::now() < stopWaiting)
        std::this_thread::sleep_for(lockPollInterval);
}
