// Windows console form of the platform seam: the UTF-16 arguments are copied
// as UTF-8, and the console is switched to show UTF-8 output.
#include "cli/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <windows.h>

int utf8_argc = 0;
char** utf8_argv = nullptr;

namespace {

// A heap copy of `wide` in UTF-8, or null when memory ran out. Converted
// twice: once to learn the byte count, once into a block one byte larger.
char* utf8_copy(const wchar_t* wide) {
    const int wide_length = static_cast<int>(std::wcslen(wide));
    // The converter rejects a zero length: an empty argument is simply "".
    const int size = wide_length == 0 ? 0
                                      : WideCharToMultiByte(CP_UTF8, 0, wide, wide_length,
                                                            nullptr, 0, nullptr, nullptr);
    char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (bytes == nullptr)
        return nullptr;
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, wide_length, bytes, size, nullptr, nullptr);
    bytes[size] = '\0';
    return bytes;
}

}  // namespace

bool make_utf8_args(int argc, wchar_t** argv) {
    // Zeroed, so that free_utf8_args can free a partly made vector.
    utf8_argv = static_cast<char**>(std::calloc(argc > 0 ? argc : 1, sizeof(char*)));
    if (utf8_argv == nullptr)
        return false;
    utf8_argc = argc;
    for (int i = 0; i < argc; ++i) {
        utf8_argv[i] = utf8_copy(argv[i]);
        if (utf8_argv[i] == nullptr)
            return false;
    }
    return true;
}

void free_utf8_args() {
    if (utf8_argv == nullptr)
        return;
    for (int i = 0; i < utf8_argc; ++i)
        std::free(utf8_argv[i]);
    std::free(utf8_argv);
    utf8_argv = nullptr;
    utf8_argc = 0;
}

void use_utf8_console_output() {
    SetConsoleOutputCP(CP_UTF8);  // the previous code page is never restored
}

namespace {

constexpr size_t FIRST_READ_CAPACITY = 2048;

// Doubles `buffer`; false, with errno ENOMEM and `buffer` left as it was,
// when memory ran out.
bool double_read_buffer(char*& buffer, size_t& capacity) {
    char* bigger = capacity <= SIZE_MAX / 2
                       ? static_cast<char*>(std::realloc(buffer, capacity * 2))
                       : nullptr;
    if (bigger == nullptr) {
        errno = ENOMEM;
        return false;
    }
    buffer = bigger;
    capacity *= 2;
    return true;
}

}  // namespace

// Every byte is read, in blocks, into a buffer that starts at
// FIRST_READ_CAPACITY bytes and doubles whenever it is full, so that there
// is always room for the NUL after what was read. The C library reads in
// text mode, as the console expects: CR LF becomes LF and Ctrl-Z ends it.
char* read_stdin_all() {
    size_t capacity = FIRST_READ_CAPACITY;
    size_t count = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    if (buffer == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    // The C library's own buffer would only add a copy: reads go straight
    // into ours. Standard input is read nowhere else.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    for (;;) {
        count += std::fread(buffer + count, 1, capacity - count, stdin);
        if (count < capacity)
            break;  // the end, or a read error
        if (!double_read_buffer(buffer, capacity)) {
            std::free(buffer);
            errno = ENOMEM;
            return nullptr;
        }
    }
    // A read error is not the end of the document: taking it for one could
    // give a plausible but wrong answer.
    if (std::ferror(stdin)) {
        const int read_errno = errno;
        std::free(buffer);
        // ENOMEM is kept for memory running out, so a read error never
        // passes for it.
        errno = (read_errno != 0 && read_errno != ENOMEM) ? read_errno : EIO;
        return nullptr;
    }
    buffer[count] = '\0';
    return buffer;
}

