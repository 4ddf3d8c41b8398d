// A stand-in for the query engine, for a test build of the command line in
// which every load of the input sees a newer version of it, as when a file
// is rewritten while zelkin reads it twice (once to size the result, once
// to fetch it). It defines every engine entry point, so the linker takes
// these and never pulls the real engine out of its static library.
//
// The input names the versions, separated by '|': the first load gets the
// first, each later load the next, and the last one stays once reached. A
// version that begins with '!' is an error text (the rest of it). The query
// is not looked at. Each version is handed over by the engine's own
// hand_over, which lives apart from the real entry points.
#include "zelkin.h"

#include "query/engine.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int loads_so_far = 0;

std::string version_for_load(const std::string& versions, int load, bool& error) {
    size_t start = 0;
    for (int i = 0; i < load; ++i) {
        const size_t bar = versions.find('|', start);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string text = versions.substr(start, versions.find('|', start) - start);
    error = !text.empty() && text[0] == '!';
    return error ? text.substr(1) : text;
}

}  // namespace

// The sized-buffer protocol of the real run_query, on this load's version.
int run_query(char* out, int capacity, const char* input, const char*, int, int) {
    bool error = false;
    const std::string text = version_for_load(input, loads_so_far++, error);
    return hand_over(text, error, out, capacity);
}

// A list loads only once, so it sees the first version alone.
int list_query(char** text, const char* input, const char*, int) {
    bool error = false;
    const std::string version = version_for_load(input, loads_so_far++, error);
    *text = static_cast<char*>(std::malloc(version.size() + 1));
    std::memcpy(*text, version.c_str(), version.size() + 1);
    const int length = static_cast<int>(version.size());
    return error ? -length : length;
}

// Standard input's text as the input: the same stand-in, versions and all.
int run_query_stdin(char* out, int capacity, const char* input, const char* query, int flags,
                    int action) {
    return run_query(out, capacity, input, query, flags, action);
}

int list_query_stdin(char** text, const char* input, const char* query, int flags) {
    return list_query(text, input, query, flags);
}

// Not used by these tests: a count loads only once.
int count_query(const char*, const char*) {
    return 0;
}

int count_query_in_place(char*, const char*) {
    return 0;
}

// Nor is a stream: its bytes are read once, so every load sees the same ones.
int run_query_bytes(char** text, char*, size_t, const char*, int, int) {
    *text = static_cast<char*>(std::calloc(1, 1));
    return 0;
}

int count_query_bytes(char*, size_t, const char*) {
    return 0;
}

int list_query_bytes(char** text, char*, size_t, const char*, int) {
    *text = static_cast<char*>(std::calloc(1, 1));
    return 0;
}
