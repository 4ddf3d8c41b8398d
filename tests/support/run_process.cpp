#include "run_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The descriptor through which the child reads pipe_text, and its path.
constexpr int PIPE_FD = 3;
const char PIPE_PATH[] = "/dev/fd/3";

bool uses_pipe(const invocation& call) {
    for (const std::string& arg : call.args)
        if (arg == PIPE_ARGUMENT)
            return true;
    return false;
}

[[noreturn]] void child(const std::string& program, const std::string& directory,
                        const invocation& call, int in_fd, int out_fd, int err_fd,
                        int pipe_fd) {
    signal(SIGPIPE, SIG_DFL);
    if (!call.stdin_path.empty())
        in_fd = open(call.stdin_path.c_str(), O_RDONLY);
    if (!call.stdout_path.empty())
        out_fd = open(call.stdout_path.c_str(), O_WRONLY);
    if (in_fd < 0 || out_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(directory.c_str()) != 0)
        _exit(126);
    if (call.stdin_nonblocking && fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK) < 0)
        _exit(126);
    // Kept open across exec, as the shell keeps the pipe of <(...).
    if (pipe_fd >= 0 && (dup2(pipe_fd, PIPE_FD) < 0 || fcntl(PIPE_FD, F_SETFD, 0) < 0))
        _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : call.args)
        argv.push_back(const_cast<char*>(arg == PIPE_ARGUMENT ? PIPE_PATH : arg.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

namespace {

// Text written to a descriptor as fast as it takes it, then closed.
struct feeder {
    int fd;
    const std::string* text;
    size_t written = 0;

    // Writes what the descriptor takes now; closes it when all is written
    // or the reader is gone.
    void feed() {
        const ssize_t n = write(fd, text->data() + written, text->size() - written);
        if (n > 0)
            written += static_cast<size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == text->size()) {
            close(fd);
            fd = -1;
        }
    }
};

// A feeder for `fd`, closed at once when there is nothing to feed.
feeder feeding(int fd, const std::string& text) {
    if (fd >= 0 && text.empty()) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0)
        fcntl(fd, F_SETFL, O_NONBLOCK);
    return feeder{fd, &text};
}

// The named pipe of invocation::late_pipe_path, until it is opened.
class late_pipe {
public:
    explicit late_pipe(const std::string& path)
        : path_(path), since_(std::chrono::steady_clock::now()) {}

    bool waiting() const { return !path_.empty() && !opened_; }

    // The pipe's writing end, or -1 while no reader has it open yet.
    int open_for_writing() {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        opened_ = fd >= 0;
        return fd;
    }

    bool patience_lost() const {
        return std::chrono::steady_clock::now() - since_ >
               std::chrono::milliseconds(LATE_PIPE_PATIENCE_MS);
    }

private:
    std::string path_;
    bool opened_ = false;
    std::chrono::steady_clock::time_point since_;
};

}  // namespace

process_result run_process(const std::string& program, const std::string& directory,
                           const invocation& call) {
    // A child that never reads its input must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2], sub[2] = {-1, -1};
    const bool in_made = call.stdin_socket
                             ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) == 0
                             : pipe2(in, O_CLOEXEC) == 0;
    check(in_made && pipe2(out, O_CLOEXEC) == 0 &&
              pipe2(err, O_CLOEXEC) == 0 && (!uses_pipe(call) || pipe2(sub, O_CLOEXEC) == 0),
          "pipe");
    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0)
        child(program, directory, call, in[0], out[1], err[1], sub[0]);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (sub[0] >= 0)
        close(sub[0]);

    process_result result;
    if (!call.stdin_path.empty())
        close(in[1]);
    if (call.stdin_delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(call.stdin_delay_ms));
    feeder feeders[3] = {feeding(call.stdin_path.empty() ? in[1] : -1, call.stdin_text),
                         feeding(sub[1], call.pipe_text), feeding(-1, call.late_pipe_text)};
    late_pipe late(call.late_pipe_path);
    // Feed and drain at once, so that large inputs and outputs cannot block
    // each other.
    int open_outputs = 2;
    while (open_outputs > 0 || feeders[0].fd >= 0 || feeders[1].fd >= 0 ||
           feeders[2].fd >= 0) {
        pollfd fds[5] = {{out[0], POLLIN, 0},
                         {err[0], POLLIN, 0},
                         {feeders[0].fd, POLLOUT, 0},
                         {feeders[1].fd, POLLOUT, 0},
                         {feeders[2].fd, POLLOUT, 0}};
        check(poll(fds, 5, late.waiting() ? 5 : -1) >= 0 || errno == EINTR, "poll");
        if (late.waiting() && !result.out.empty()) {
            const int fd = late.open_for_writing();
            if (fd >= 0)
                feeders[2] = feeding(fd, call.late_pipe_text);
        }
        if (late.waiting() && late.patience_lost())
            kill(pid, SIGKILL);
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
        for (int i = 0; i < 3; ++i)
            if (feeders[i].fd >= 0 && fds[2 + i].revents != 0)
                feeders[i].feed();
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
