/* Times two or more commands taking turns run by run, so that a change in
 * the load of a shared machine falls on all of them alike:
 *
 *   velmora_alternate RUNS FOLDER NAME COMMAND [ARG...] ::: NAME COMMAND [ARG...] [::: ...]
 *
 * Each round runs every command once, in the order given in even rounds and
 * the reverse in odd ones (A B, B A, A B, ...), so neither of two commands is
 * always the one that runs on caches the other has just warmed. Three rounds
 * of warm-up go first, untimed. Each command runs in FOLDER with no shell in
 * between, standard input and output on /dev/null, and must exit 0.
 *
 * Prints a Markdown table: per command the median wall time, the median CPU
 * time (user + system, from wait4, which counts the children the command
 * waited for, as xargs does its runs) and the median peak resident memory;
 * and for every command after the first, the median and interquartile range
 * of the first command's time over its, pair by pair within a round. */
#define _GNU_SOURCE /* wait4 */
#include <assert.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The runs of every command are held on the stack, three values at a time. */
enum { warmUpRounds = 3, mostRuns = 100000 };

struct Command {
    const char* name;
    char** argv; /* ended by a null pointer, where the separator was */
};

struct Sample {
    double wallMs;
    double cpuMs;
    double maxRssKiB;
};

static double milliseconds(struct timeval time)
{
    return time.tv_sec * 1e3 + time.tv_usec / 1e3;
}

static double now(void)
{
    struct timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

static void fail(const char* what)
{
    fprintf(stderr, "velmora_alternate: %s: %s\n", what, strerror(errno));
    exit(2);
}

/* Runs the command once and waits for it; ends the program where it fails. */
static struct Sample runOnce(const struct Command* command)
{
    const double start = now();
    const pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0)
            _exit(126);
        close(null);
        execvp(command->argv[0], command->argv);
        fprintf(stderr, "velmora_alternate: %s: %s\n", command->argv[0], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            fail("wait4");
    const double end = now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "velmora_alternate: %s failed (%s %d)\n", command->name,
                WIFEXITED(status) ? "exit status" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        exit(1);
    }
    return (struct Sample){end - start, milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime),
                           (double)usage.ru_maxrss};
}

static int compareDoubles(const void* left, const void* right)
{
    const double a = *(const double*)left, b = *(const double*)right;
    return (a > b) - (a < b);
}

/* The q-quantile of the values, between the two nearest ranks; sorts them. */
static double quantile(double* values, size_t count, double q)
{
    assert(count > 0 && q >= 0 && q <= 1);
    qsort(values, count, sizeof *values, compareDoubles);
    const double rank = q * (count - 1);
    const size_t below = (size_t)rank;
    const double above = below + 1 < count ? values[below + 1] : values[below];
    return values[below] + (rank - below) * (above - values[below]);
}

enum Field { wall, cpu, maxRss };

/* One field of every sample of a command, into values. */
static void gather(const struct Sample* samples, size_t runs, enum Field field, double* values)
{
    for (size_t run = 0; run < runs; ++run) {
        const struct Sample* sample = &samples[run];
        values[run] = field == wall ? sample->wallMs : field == cpu ? sample->cpuMs : sample->maxRssKiB;
    }
}

/* The median and quartiles of the first command's field over the other's,
 * run by run: a pair's two runs are in the same round. */
static void printRatio(const struct Sample* first, const struct Sample* other, size_t runs, enum Field field,
                       double* values)
{
    double mine[runs], theirs[runs];
    gather(first, runs, field, mine);
    gather(other, runs, field, theirs);
    for (size_t run = 0; run < runs; ++run)
        values[run] = mine[run] / theirs[run];
    const double low = quantile(values, runs, 0.25), high = quantile(values, runs, 0.75);
    printf(" %.2f (%.2f – %.2f) |", quantile(values, runs, 0.5), low, high);
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: velmora_alternate RUNS FOLDER NAME COMMAND [ARG...] ::: NAME COMMAND [ARG...] ...\n");
        return 2;
    }
    const long runs = strtol(argv[1], NULL, 10);
    if (runs < 1 || runs > mostRuns) {
        fprintf(stderr, "velmora_alternate: RUNS must be 1 to %d, not '%s'\n", mostRuns, argv[1]);
        return 2;
    }
    if (chdir(argv[2]) != 0)
        fail(argv[2]);

    struct Command commands[argc];
    size_t count = 0;
    for (int at = 3; at < argc;) {
        if (at + 1 >= argc || strcmp(argv[at + 1], ":::") == 0) {
            fprintf(stderr, "velmora_alternate: a NAME and then a COMMAND, please, at '%s'\n", argv[at]);
            return 2;
        }
        commands[count] = (struct Command){argv[at], &argv[at + 1]};
        int end = at + 1;
        while (end < argc && strcmp(argv[end], ":::") != 0)
            ++end;
        argv[end] = NULL; /* the separator, or argv's own null at argc */
        ++count;
        at = end + 1;
    }
    if (count < 2) {
        fprintf(stderr, "velmora_alternate: two commands or more, separated by :::\n");
        return 2;
    }

    struct Sample* samples = calloc(count * (size_t)runs, sizeof *samples);
    if (!samples)
        fail("calloc");
    for (long round = -warmUpRounds; round < runs; ++round) {
        const int reversed = (round + warmUpRounds) % 2;
        for (size_t turn = 0; turn < count; ++turn) {
            const size_t which = reversed ? count - 1 - turn : turn;
            const struct Sample sample = runOnce(&commands[which]);
            if (round >= 0)
                samples[which * runs + round] = sample;
        }
    }

    printf("| command | wall (ms) | CPU, user + sys (ms) | peak RSS (KiB) | %s over it, wall (IQR) | CPU (IQR) |\n",
           commands[0].name);
    printf("|---|---:|---:|---:|---:|---:|\n");
    double values[runs];
    for (size_t which = 0; which < count; ++which) {
        const struct Sample* mine = &samples[which * runs];
        printf("| %s |", commands[which].name);
        for (enum Field field = wall; field <= maxRss; ++field) {
            gather(mine, runs, field, values);
            printf(field == maxRss ? " %.0f |" : " %.2f |", quantile(values, runs, 0.5));
        }
        if (which == 0) {
            printf(" | |\n");
            continue;
        }
        printRatio(samples, mine, runs, wall, values);
        printRatio(samples, mine, runs, cpu, values);
        printf("\n");
    }
    free(samples);
    return 0;
}
