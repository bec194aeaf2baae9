#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// Runs `write` on a stream over `file`, which stays open, without a second
// descriptor. Returns 0 or the system's error.
int streamInto(int file, const std::function<bool(FILE*)>& write);

// The whole file as `write` makes it, held in memory; nothing, and the
// system's error, when it could not be made.
std::optional<std::string> writeToMemory(const std::function<bool(FILE*)>& write, int& error);

// Makes the open file hold exactly `bytes`. Room is claimed first, so that a
// full disk or a file-size limit stops the write before the file changes,
// and bytes written over old ones are durable before it returns. Where overwriting takes
// new room (copy-on-write), or where room cannot be claimed but emptying the
// file would make it, the file is emptied first instead, as a plain write
// empties it. Returns 0 or the system's error.
int fillFile(int file, const std::string& bytes);
