#pragma once

#include <sys/types.h>

// What is known of the existing file a name leads to.
struct TargetFacts {
    nlink_t links;    // the file's names
    bool located;     // the folder entry that leads to it is known
    bool folderFixed; // that folder keeps its names (append-only, immutable)
};

enum class WriteWay {
    ReplaceWhole, // a new file takes the old one's place and attributes
    InPlace,      // the file itself is rewritten, as a plain write does
};

// The way that loses nothing a plain write keeps: a file with other names
// keeps its inode, and so does one whose name cannot be traded for another's.
WriteWay chooseWay(const TargetFacts& target);
