// A folder of the test's own under the system's temporary folder, removed
// with everything in it when the object goes: also when a failed ASSERT or
// an exception leaves the test early.
#ifndef ZELKIN_TESTS_SCRATCH_DIR_H
#define ZELKIN_TESTS_SCRATCH_DIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

class scratch_dir {
public:
    // Throws std::runtime_error when the folder cannot be made, which fails
    // the test that asked for it.
    explicit scratch_dir(const std::string& prefix = "zelkin") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder from " + pattern);
        path_ = pattern;
    }
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }

    // The path of `name` in the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` byte for byte to `name` in the folder, replacing what
    // was there, and returns its path; throws std::runtime_error on failure.
    // A file that was there is removed first rather than cut short: ext4
    // writes a file that was cut short and written again out to the disk
    // when it is closed, which costs milliseconds each time.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = file(name);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::ofstream out(path, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + path);
        return path;
    }

private:
    std::string path_;
};

#endif
