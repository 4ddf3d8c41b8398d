// Windows form of the file-loading seam: pugixml's own wide-character
// load_file, after turning away what it cannot load.
#include "load/load.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
bool names_directory_or_pipe(const std::filesystem::file_status& status) {
    return std::filesystem::is_directory(status) || std::filesystem::is_fifo(status);
}

// The whole file again, into `notes`, once its text failed to parse: pugixml
// parsed its own buffer of it where it stands, and changed it.
void keep_file_bytes(pugi::xml_document& doc, const std::wstring& path, load_notes& notes) {
    doc.reset();
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return;
    char block[1 << 16];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        notes.original.append(block, got);
    notes.kept = std::ferror(file) == 0;
    std::fclose(file);
}

}  // namespace

load_result load_file(pugi::xml_document& doc, const char* path, unsigned int options,
                      load_notes* notes) {
    // A directory would be sized as an impossible block and reported as
    // "Could not allocate memory"; it is the I/O error it is.
    const std::wstring wide_path = utf16_path(path);
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(wide_path, ignored);
    if (names_directory_or_pipe(status)) {
        if (notes != nullptr && std::filesystem::is_directory(status))
            notes->error_number = EISDIR;
        else if (notes != nullptr)
            notes->refusal = "A named pipe, which is not read on Windows";
        return parse_status(pugi::status_io_error);
    }
    errno = 0;
    const load_result loaded = doc.load_file(wide_path.c_str(), options, pugi::encoding_auto);
    if (notes == nullptr || loaded)
        return loaded;
    const pugi::xml_parse_status failed = loaded.parsed.status;
    if (failed == pugi::status_file_not_found || failed == pugi::status_io_error)
        notes->error_number = errno != 0 ? errno : EIO;
    else if (stopped_in_text(failed))
        keep_file_bytes(doc, wide_path, *notes);
    return loaded;
}

char* read_document(const char* path, size_t& size, pugi::xml_parse_status& failure,
                    load_notes* notes) {
    const std::wstring wide_path = utf16_path(path);
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(wide_path, ignored);
    failure = pugi::status_io_error;
    if (names_directory_or_pipe(status)) {
        if (notes != nullptr && std::filesystem::is_directory(status))
            notes->error_number = EISDIR;
        else if (notes != nullptr)
            notes->refusal = "A named pipe, which is not read on Windows";
        return nullptr;
    }
    std::FILE* file = _wfopen(wide_path.c_str(), L"rb");
    if (file == nullptr) {
        if (notes != nullptr)
            notes->error_number = errno;
        failure = pugi::status_file_not_found;
        return nullptr;
    }
    std::string contents;
    char block[1 << 16];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        contents.append(block, got);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    if (!read) {
        if (notes != nullptr)
            notes->error_number = EIO;
        return nullptr;
    }
    char* whole = static_cast<char*>(std::malloc(contents.size() + 1));
    if (whole == nullptr) {
        failure = pugi::status_out_of_memory;
        return nullptr;
    }
    std::memcpy(whole, contents.data(), contents.size() + 1);
    size = contents.size();
    return whole;
}
