/*
 * Replaces the whole file only when it has one name, its entry is located and its folder can
 * change.
 */
#include "write_way.h"

WriteWay chooseWay(const TargetFacts& target)
{
    if (target.links == 1 && target.located && !target.folderFixed)
        return WriteWay::ReplaceWhole;
    return WriteWay::InPlace;
}
