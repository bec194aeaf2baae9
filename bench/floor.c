/* The floor under velmora's default job: a process that only writes the
 * bytes velmora writes for it (embedded at build time) to v.png, linked to
 * the same shared libraries, with the same hardening and immediate binding,
 * and nothing else. */
#include <stdio.h>

#include "floor_png.h"

int main(void)
{
    FILE* file = fopen("v.png", "wb");
    if (!file)
        return 1;
    const int written = fwrite(floorPng, 1, sizeof floorPng, file) == sizeof floorPng;
    return fclose(file) == 0 && written ? 0 : 1;
}
