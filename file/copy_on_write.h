#pragma once

// Whether overwriting the file's bytes takes new room on disk: on a
// copy-on-write filesystem (btrfs) and for a file that shares its blocks
// with another (reflinked, or kept by a snapshot). Room for such a write
// cannot be claimed ahead, so a full disk could stop it halfway.
bool overwritingTakesNewRoom(int file);
