// Bytes held in memory for the loader: a file that lives in memory but has
// a path, for checking that bytes read by other roads answer as a file of
// the same bytes does, and a block given up as the driver gives one.
#ifndef ZELKIN_FUZZ_MEMORY_FILE_H
#define ZELKIN_FUZZ_MEMORY_FILE_H

#include "fuzz_check.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

class memory_file {
public:
    explicit memory_file(const char* name) : fd_(memfd_create(name, MFD_CLOEXEC)) {
        FUZZ_CHECK(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;
    ~memory_file() { close(fd_); }

    // Replaces the file's content with `bytes`.
    void write_all(const std::string& bytes) {
        FUZZ_CHECK(ftruncate(fd_, 0) == 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(done));
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
    }
    const char* path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

// A block from malloc holding `bytes` and a NUL after them, as the driver
// gives standard input's text or a stream's content up to the engine.
inline char* given_block(const std::string& bytes) {
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    FUZZ_CHECK(block != nullptr);
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = '\0';
    return block;
}

#endif
