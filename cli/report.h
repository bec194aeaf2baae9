#pragma once

#include "file/write_failure.h"

#include <string>

// Tells the user that the file was not written, and why: the name and the
// reason on standard error, the general message on standard output.
void reportWriteFailure(const std::string& fileName, const WriteFailure& failure);
