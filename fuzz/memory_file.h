// A file that lives in memory but has a path, for checking that bytes read
// by other roads answer as a file of the same bytes does.
#ifndef ZELKIN_FUZZ_MEMORY_FILE_H
#define ZELKIN_FUZZ_MEMORY_FILE_H

#include "fuzz_check.h"

#include <cstddef>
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

#endif
