#pragma once

// Whether any of the file's blocks is shared with another file (reflinked,
// or kept by a snapshot), as the kernel tells through FIEMAP; no where it
// cannot tell (tmpfs).
bool hasSharedBlocks(int file);
