// Runs one command and reports its wall time and peak memory.
//
//   zelkin_launch [-i STDIN_FILE | -p STDIN_FILE] [-o STDOUT_FILE] [-t SECONDS]
//                 -- COMMAND [ARG]...
//
// Prints one line on standard output: "<seconds> <max_rss_kib> <status>
// <cpu_seconds>": wall time, peak memory, the exit status (128 + the signal
// for a killed command, or "timeout" once it ran past the limit and was
// killed) and the user plus system time of the command. Standard input
// defaults to /dev/null and standard output to /dev/null; standard error
// passes through. With -p, standard input is a pipe that a child of the
// launcher fills from the file, as `cat FILE | COMMAND` would, so that the
// command reads a stream rather than a file it could map or size.
//
// The peak memory is wait4's ru_maxrss of the command's own process. Taking
// it from here rather than from a script's interpreter matters: the child of
// a large interpreter starts with that interpreter's pages counted until it
// execs, and a fork-based spawn can report the parent's peak instead of the
// command's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

[[noreturn]] void usage() {
    std::fputs("usage: zelkin_launch [-i STDIN_FILE | -p STDIN_FILE] [-o STDOUT_FILE] "
               "[-t SECONDS] -- COMMAND [ARG]...\n",
               stderr);
    std::exit(2);
}

// Starts a child that copies the file at `path` into a new pipe and ends;
// returns the pipe's reading end, or -1.
int pipe_fed_from(const char* path, pid_t& feeder) {
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    feeder = fork();
    if (feeder < 0)
        return -1;
    if (feeder == 0) {
        close(ends[0]);
        const int in = open(path, O_RDONLY);
        if (in < 0)
            _exit(1);
        static char chunk[1 << 16];
        ssize_t got;
        while ((got = read(in, chunk, sizeof chunk)) > 0)
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = write(ends[1], chunk + done, static_cast<size_t>(got - done));
                if (put <= 0)
                    _exit(0);  // the command stopped reading
                done += put;
            }
        _exit(0);
    }
    close(ends[1]);
    return ends[0];
}

}  // namespace

int main(int argc, char** argv) {
    const char* in_path = "/dev/null";
    const char* pipe_path = nullptr;
    const char* out_path = "/dev/null";
    double limit = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            usage();
        if (std::strcmp(argv[i], "-i") == 0)
            in_path = argv[++i];
        else if (std::strcmp(argv[i], "-p") == 0)
            pipe_path = argv[++i];
        else if (std::strcmp(argv[i], "-o") == 0)
            out_path = argv[++i];
        else if (std::strcmp(argv[i], "-t") == 0)
            limit = std::atof(argv[++i]);
        else
            usage();
    }
    if (i >= argc)
        usage();

    pid_t feeder = -1;
    const int in_fd = pipe_path != nullptr ? pipe_fed_from(pipe_path, feeder)
                                           : open(in_path, O_RDONLY);
    const int out_fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0) {
        std::perror("zelkin_launch: open");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_addclose(&actions, in_fd);
    posix_spawn_file_actions_addclose(&actions, out_fd);

    const double start = now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[i], &actions, nullptr, argv + i, environ);
    if (spawned != 0) {
        std::fprintf(stderr, "zelkin_launch: %s: %s\n", argv[i], std::strerror(spawned));
        return 2;
    }
    // The command holds the pipe now: a feeder must not wait on a reader
    // left here once the command is gone.
    close(in_fd);
    int status = 0;
    rusage usage_info{};
    bool timed_out = false;
    for (;;) {
        const pid_t done = wait4(pid, &status, limit > 0 ? WNOHANG : 0, &usage_info);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            std::perror("zelkin_launch: wait4");
            return 2;
        }
        if (limit > 0 && done == 0) {
            if (!timed_out && now() - start > limit) {
                kill(pid, SIGKILL);
                timed_out = true;
            }
            usleep(200);
        }
    }
    const double elapsed = now() - start;
    if (feeder > 0)
        waitpid(feeder, nullptr, 0);
    const double cpu = static_cast<double>(usage_info.ru_utime.tv_sec + usage_info.ru_stime.tv_sec) +
                       static_cast<double>(usage_info.ru_utime.tv_usec + usage_info.ru_stime.tv_usec) * 1e-6;
    if (timed_out)
        std::printf("%.6f %ld timeout %.6f\n", elapsed, usage_info.ru_maxrss, cpu);
    else if (WIFSIGNALED(status))
        std::printf("%.6f %ld %d %.6f\n", elapsed, usage_info.ru_maxrss, 128 + WTERMSIG(status), cpu);
    else
        std::printf("%.6f %ld %d %.6f\n", elapsed, usage_info.ru_maxrss, WEXITSTATUS(status), cpu);
    return 0;
}
