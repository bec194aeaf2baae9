// The memory baseline: a process that only starts and exits, compiled and
// linked like velmora itself.
int main()
{
    return 0;
}
