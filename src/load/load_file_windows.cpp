// Windows form of the file-loading seam: pugixml's own wide-character
// load_file, after turning away what it cannot load.
#include "load/load.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <windows.h>

namespace {

// pugixml's narrow load_file reads the name in the system code page, where a
// UTF-8 name with non-ASCII characters is simply not found; the wide form
// takes UTF-16.
std::wstring utf16_path(const char* path) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<size_t>(size) : 1, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), size);
    wide.resize(wide.size() - 1);  // the converted terminator
    return wide;
}

// Whether a file name names a directory or a named pipe, neither of which
// pugixml can load; false when it cannot be told.
bool names_directory_or_pipe(const std::wstring& path) {
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(path, ignored);
    return std::filesystem::is_directory(status) || std::filesystem::is_fifo(status);
}

}  // namespace

load_result load_file(pugi::xml_document& doc, const char* path, unsigned int options) {
    // A directory would be sized as an impossible block and reported as
    // "Could not allocate memory"; it is the I/O error it is.
    const std::wstring wide_path = utf16_path(path);
    if (names_directory_or_pipe(wide_path))
        return parse_status(pugi::status_io_error);
    return doc.load_file(wide_path.c_str(), options, pugi::encoding_auto);
}
