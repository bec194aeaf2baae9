// A memory baseline: a process that starts, sets up the standard streams
// (as anything including <iostream> does) and exits, linked like velmora.
#include <iostream>

int main()
{
    std::cout << std::flush;
    return 0;
}
