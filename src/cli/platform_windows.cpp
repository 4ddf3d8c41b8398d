// Windows console form of the platform seam: the UTF-16 arguments are copied
// as UTF-8, and the console is switched to show UTF-8 output.
#include "cli/platform.h"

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
