#include "run_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

[[noreturn]] void child(const std::string& program, const std::string& directory,
                        const invocation& call, int in_fd, int out_fd, int err_fd) {
    signal(SIGPIPE, SIG_DFL);
    if (!call.stdin_path.empty())
        in_fd = open(call.stdin_path.c_str(), O_RDONLY);
    if (!call.stdout_path.empty())
        out_fd = open(call.stdout_path.c_str(), O_WRONLY);
    if (in_fd < 0 || out_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(directory.c_str()) != 0)
        _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : call.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

process_result run_process(const std::string& program, const std::string& directory,
                           const invocation& call) {
    // A child that never reads its input must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 &&
              pipe2(err, O_CLOEXEC) == 0,
          "pipe");
    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0)
        child(program, directory, call, in[0], out[1], err[1]);
    close(in[0]);
    close(out[1]);
    close(err[1]);

    process_result result;
    size_t written = 0;
    int stdin_fd = in[1];
    if (!call.stdin_path.empty() || call.stdin_text.empty()) {
        close(stdin_fd);
        stdin_fd = -1;
    } else {
        fcntl(stdin_fd, F_SETFL, O_NONBLOCK);
    }
    // Feed and drain at once, so that large inputs and outputs cannot block
    // each other.
    int open_outputs = 2;
    while (open_outputs > 0 || stdin_fd >= 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {stdin_fd, POLLOUT, 0}};
        check(poll(fds, 3, -1) >= 0 || errno == EINTR, "poll");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[65536];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
                --open_outputs;
            }
        }
        if (stdin_fd >= 0 && fds[2].revents != 0) {
            const ssize_t n = write(stdin_fd, call.stdin_text.data() + written,
                                    call.stdin_text.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
                written == call.stdin_text.size()) {
                close(stdin_fd);
                stdin_fd = -1;
            }
        }
    }
    int status = 0;
    check(waitpid(pid, &status, 0) == pid, "waitpid");
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

process_result run_zelkin(const invocation& call) {
    // ZELKIN_TEST_WRAPPER, blank-separated words such as "valgrind -q
    // --error-exitcode=1", runs the binary under that command instead.
    const char* wrapper = std::getenv("ZELKIN_TEST_WRAPPER");
    std::vector<std::string> words;
    for (const char* p = wrapper != nullptr ? wrapper : ""; *p != '\0';) {
        const size_t length = std::strcspn(p, " ");
        if (length > 0)
            words.emplace_back(p, length);
        p += length + (p[length] == ' ' ? 1 : 0);
    }
    // ZELKIN_TEST_BINARY tests another build of the program, such as a
    // cross-built one run through an emulator.
    const char* binary = std::getenv("ZELKIN_TEST_BINARY");
    const std::string program = binary != nullptr && *binary != '\0' ? binary : ZELKIN_BINARY;
    if (words.empty())
        return run_process(program, ZELKIN_EXAMPLES, call);
    invocation wrapped = call;
    wrapped.args.assign(words.begin() + 1, words.end());
    wrapped.args.push_back(program);
    wrapped.args.insert(wrapped.args.end(), call.args.begin(), call.args.end());
    return run_process(words[0], ZELKIN_EXAMPLES, wrapped);
}

bool testing_windows_build() {
    const char* windows = std::getenv("ZELKIN_TEST_WINDOWS");
    return windows != nullptr && std::strcmp(windows, "1") == 0;
}

std::string on_platform(const std::string& posix, const std::string& windows) {
    return testing_windows_build() ? windows : posix;
}

std::string as_written(const std::string& text) {
    if (!testing_windows_build())
        return text;
    std::string converted;
    for (const char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}
