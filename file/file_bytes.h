#pragma once

#include <string>

// Makes the open file hold exactly `bytes`. Room is claimed first, so that a
// full disk or a file-size limit stops the write before the file changes.
// Returns 0 or the system's error.
int fillFile(int file, const std::string& bytes);
