#pragma once

#include <chrono>

// Takes an exclusive flock on `file`, waiting while another process holds
// one, until `stopWaiting` at most: any reader may hold a lock, and a plain
// write waits for none, so past that the caller goes on without it.
void lockUntil(int file, std::chrono::steady_clock::time_point stopWaiting);
