#include "cli/driver.h"

#include "cli/options.h"
#include "cli/platform.h"
#include "cli/texts.h"
#include "zelkin.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Delimiter bytes around get-text, full-query and list results; "" for none.
const char* output_delim = "";
// The byte after each of those results: a line feed, or NUL with -z.
char output_end = '\n';

// Frees the argument copies, flushes standard output and ends the process.
// A failed write on standard output is reported and turns status 0 into 1.
[[noreturn]] void exit_program(int status);

// All of standard input followed by a NUL, owned by the caller. Null when
// memory ran out (errno ENOMEM) or the read failed (errno from the read,
// never ENOMEM; EIO when the read left none).
char* read_stdin_all();

// Prints the line for a negative count_query result.
void print_count_error(int code);

// errno of the first failed write on standard output, 0 while all went well.
int stdout_write_errno = 0;

void print_out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (std::vfprintf(stdout, format, args) < 0 && stdout_write_errno == 0)
        stdout_write_errno = errno != 0 ? errno : EIO;
    va_end(args);
}

void write_out(const char* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, stdout) != count && stdout_write_errno == 0)
        stdout_write_errno = errno != 0 ? errno : EIO;
}

// Returns false, after saying so on standard error, when anything written
// to standard output did not arrive: a result must never be lost silently.
bool flush_standard_output() {
    if (std::fflush(stdout) != 0 && stdout_write_errno == 0)
        stdout_write_errno = errno != 0 ? errno : EIO;
    if (stdout_write_errno == 0 && std::ferror(stdout))
        stdout_write_errno = EIO;
    if (stdout_write_errno == 0)
        return true;
    std::fprintf(stderr, CANNOT_WRITE_STDOUT_FORMAT, std::strerror(stdout_write_errno));
    return false;
}

[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, FATAL_ERROR_FORMAT, message);
    exit_program(1);
}

[[noreturn]] void usage_error(const char* message) {
    std::fputs(message, stderr);
    std::fprintf(stderr, HELP_HINT_FORMAT, PROGRAM_NAME);
    exit_program(1);
}

[[noreturn]] void option_error() {
    std::fprintf(stderr, HELP_HINT_FORMAT, PROGRAM_NAME);
    exit_program(1);
}

[[noreturn]] void print_help() {
    print_out(USAGE_FORMAT, PROGRAM_NAME);
    print_out("%s\n", HELP_SUMMARY);
    print_out("%s", HELP_BODY);
    exit_program(0);
}

[[noreturn]] void print_version() {
    print_out(VERSION_BANNER_FORMAT, PROGRAM_BANNER_NAME, PROGRAM_VERSION, BUILD_STAMP);
    print_out("%s\n\n%s\n%s\n\n%s\n\n", VERSION_AUTHOR, VERSION_RIGHTS, VERSION_DISCLAIMER,
              VERSION_INFO);
    exit_program(0);
}

[[noreturn]] void print_examples() {
    print_out("%s\n", EXAMPLES_TEXT);
    exit_program(0);
}

struct request {
    int action = ACTION_GET_TEXT;
    int flags = 0;
    const char* query = nullptr;
    const char* input = nullptr;
    bool read_stdin = false;
};

// Acts on each option in command-line order; help, version, examples and
// errors end the process at once.
void scan_options(request& req) {
    for (;;) {
        const int option = next_option(utf8_argc, utf8_argv, OPTION_STRING, long_options);
        switch (option) {
        case -1: return;
        case 0: break;  // --verbose: the scanner has set verbose_flag
        case '@': req.read_stdin = true; break;
        case 'a': req.flags |= QUERY_ASCIIFY; break;
        case 'c': req.action = ACTION_COUNT; break;
        case 'd': output_delim = opt_arg; break;
        case 'f': req.action = ACTION_FULL_QUERY; break;
        case 'g': req.action = ACTION_GET_TEXT; break;
        case 'i': req.input = opt_arg; break;
        case 'l': req.action = ACTION_LIST; break;
        case 'q': req.query = opt_arg; break;
        case 'r': req.flags |= QUERY_RAW; break;
        case 't': req.flags |= QUERY_TRIM; break;
        case 'z': output_end = '\0'; break;
        case 'h': print_help();
        case 'v': print_version();
        case 'E': print_examples();
        default: option_error();  // '?': the scanner has written its line
        }
    }
}

// Returns true when the input is still to be read from standard input; a
// missing query or input is a usage error.
bool settle_query_and_input(request& req) {
    switch (settle_positionals(utf8_argc, utf8_argv, opt_index, req.read_stdin, req.query,
                               req.input)) {
    case settlement::missing_query: usage_error(MISSING_QUERY);
    case settlement::missing_input: usage_error(MISSING_INPUT);
    case settlement::from_stdin: return true;
    case settlement::settled: break;
    }
    return false;
}

// A buffer that came back holds the whole input, whatever errno says.
char* read_input_from_stdin() {
    char* text = read_stdin_all();
    if (text != nullptr)
        return text;
    if (errno == ENOMEM)
        fail(OUT_OF_MEMORY);
    std::fprintf(stderr, CANNOT_READ_STDIN_FORMAT, std::strerror(errno));
    exit_program(1);
}

void print_verbose_trace(const request& req) {
    print_out(VERBOSE_TRACE_FORMAT, req.input, req.query, action_names[req.action], output_delim,
              static_cast<unsigned>(req.flags));
}

void print_count(int count) {
    if (count >= 0)
        print_out("%d\n", count);
    else
        print_count_error(count);
}

}  // namespace

settlement settle_positionals(int argc, char* const argv[], int first_positional,
                              bool read_stdin, const char*& query, const char*& input) {
    // A query or input that is present counts even when it is empty.
    const int rest = argc - first_positional;
    if (rest >= 1)
        query = argv[first_positional];
    else if (query == nullptr)
        return settlement::missing_query;
    if (input != nullptr)
        return settlement::settled;
    if (rest >= 2) {
        input = argv[first_positional + 1];
        return settlement::settled;
    }
    return read_stdin ? settlement::from_stdin : settlement::missing_input;
}

namespace {

void exit_program(int status) {
    free_utf8_args();
    if (!flush_standard_output() && status == 0)
        status = 1;
    std::exit(status);
}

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

// Every byte is read, in blocks, into a buffer that starts at
// FIRST_READ_CAPACITY bytes and doubles whenever it is full, so that there
// is always room for the NUL after what was read.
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

// One result or list value between the delimiters, then output_end.
// Written as bytes: printf counts what it writes in an int, so a result of
// INT_MAX bytes, the largest run_query can describe, would fail with its
// line feed; and a list's values are told apart by length, not by a NUL.
void print_record(const char* text, size_t length) {
    char open[2] = "";
    char close[2] = "";
    const size_t delim_length = std::strlen(output_delim);
    if (delim_length >= 1) {
        open[0] = output_delim[0];
        close[0] = output_delim[delim_length >= 2 ? 1 : 0];
    }
    write_out(open, std::strlen(open));
    write_out(text, length);
    write_out(close, std::strlen(close));
    write_out(&output_end, 1);
}

// Each NUL-ended value of a list text as a record of its own. Without
// delimiters the records are the text itself, each NUL turned into
// output_end, written at once.
void print_list(char* text, size_t length) {
    if (output_delim[0] == '\0') {
        // A text that does not end with a NUL still ends its last record.
        const bool last_ended = length == 0 || text[length - 1] == '\0';
        if (output_end != '\0')
            std::replace(text, text + length, '\0', output_end);
        write_out(text, length);
        if (!last_ended)
            write_out(&output_end, 1);
        return;
    }
    const char* value = text;
    const char* const end = text + length;
    while (value < end) {
        const char* nul = static_cast<const char*>(std::memchr(value, '\0', end - value));
        const char* value_end = nul != nullptr ? nul : end;
        print_record(value, static_cast<size_t>(value_end - value));
        value = value_end + 1;
    }
}

// One answer as its action prints it: a count's line, an error text or a
// result as one record, or each of a list's records.
void print_answer(answer& result, int action) {
    if (action == ACTION_COUNT)
        print_count(result.count);
    else if (result.records)
        print_list(result.text.data(), result.text.size());
    else
        print_record(result.text.data(), result.text.size());
}

void print_count_error(int code) {
    if (code == -3)
        print_out("%s\n", COUNT_BAD_QUERY);
    else if (code == -2)
        print_out("%s\n", COUNT_LOAD_ERROR);
    else
        print_out(COUNT_OTHER_ERROR_FORMAT, code);
}

}  // namespace

void zelkin_main(int argc, platform_char** argv) {
    if (!make_utf8_args(argc, argv))
        fail(OUT_OF_MEMORY);
    request req;
    scan_options(req);
    document_source source;
    if (settle_query_and_input(req)) {
        // Given up to the engine, which parses it where it stands.
        char* text = read_input_from_stdin();
        req.input = text;
        source.kind = source_kind::stdin_text;
        source.bytes = text;
        source.size = std::strlen(text);
    } else {
        source.kind = source_kind::argument;
        source.text = req.input;
    }
    use_utf8_console_output();
    if (verbose_flag != 0)
        print_verbose_trace(req);
    try {
        query_request asked;
        asked.action = req.action;
        asked.flags = req.flags;
        asked.query = req.query;
        answer result = answer_document(prepare_query(asked), source);
        print_answer(result, req.action);
    } catch (const std::bad_alloc&) {
        fail(OUT_OF_MEMORY);
    }
    exit_program(0);
}
