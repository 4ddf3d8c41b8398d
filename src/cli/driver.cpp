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

// The document as the driver hands it to the engine.
struct document_input {
    // A file name or XML text; the path of the stream when `bytes` is set.
    const char* input = nullptr;
    // Standard input's text, the driver's own: a count parses it in place.
    char* own_text = nullptr;
    // All that a stream named by `input` held, followed by a NUL, or null.
    char* bytes = nullptr;
    size_t size = 0;
};

// When `doc.input` names a stream (a pipe or a socket), reads it whole into
// `doc.bytes`, followed by a NUL, once for the whole run: every load of the
// result then sees the same bytes. Leaves `doc` as it is for anything else,
// and for a stream whose read fails, which the engine's loader then
// refuses. Ends the process when memory runs out.
void read_named_stream_whole(document_input& doc);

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

// Any '<' makes the input XML text, as the engine decides it.
bool names_a_file(const char* input) {
    return std::strchr(input, '<') == nullptr;
}

int count_in(const document_input& doc, const char* query) {
    if (doc.bytes != nullptr)
        return count_query_bytes(doc.bytes, doc.size, query);
    if (doc.own_text != nullptr)
        return count_query_in_place(doc.own_text, query);
    return count_query(doc.input, query);
}

void run_count(const document_input& doc, const char* query) {
    const int count = count_in(doc, query);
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

// A buffer for a stream read whole: it starts at FIRST_READ_CAPACITY bytes
// and doubles whenever it is full, so there is always room for the NUL that
// ends what was read. Null, with errno ENOMEM, when memory ran out.
char* first_read_buffer() {
    char* buffer = static_cast<char*>(std::malloc(FIRST_READ_CAPACITY));
    if (buffer == nullptr)
        errno = ENOMEM;
    return buffer;
}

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

void read_named_stream_whole(document_input& doc) {
    const int stream = open_named_stream(doc.input);
    if (stream < 0)
        return;
    size_t capacity = FIRST_READ_CAPACITY;
    size_t count = 0;
    char* buffer = first_read_buffer();
    long got = 0;
    while (buffer != nullptr &&
           (got = read_named_stream(stream, buffer + count, capacity - count)) > 0) {
        count += static_cast<size_t>(got);
        if (count == capacity && !double_read_buffer(buffer, capacity)) {
            close_named_stream(stream);
            std::free(buffer);
            fail(OUT_OF_MEMORY);
        }
    }
    close_named_stream(stream);
    if (buffer == nullptr)
        fail(OUT_OF_MEMORY);
    if (got < 0) {
        std::free(buffer);
        return;
    }
    buffer[count] = '\0';
    doc.bytes = buffer;
    doc.size = count;
}

char* read_stdin_all() {
    constexpr size_t STDIN_READ_SIZE = 1 << 16;
    size_t capacity = FIRST_READ_CAPACITY;
    size_t count = 0;
    char* buffer = first_read_buffer();
    if (buffer == nullptr)
        return nullptr;
    // The bytes still come one per call; a larger stream buffer only makes
    // the reads behind them fewer (a regular file's default is one 4 KiB
    // block per read). Standard input is read nowhere else, so this comes
    // before any other use of it. The C library would ignore the size
    // without a buffer of our own; this one lives as long as the stream.
    static char stdin_block[STDIN_READ_SIZE];
    std::setvbuf(stdin, stdin_block, _IOFBF, sizeof stdin_block);
    lock_stdin();
    int c;
    while ((c = read_stdin_byte()) != EOF) {
        buffer[count++] = static_cast<char>(c);
        if (count == capacity && !double_read_buffer(buffer, capacity)) {
            unlock_stdin();
            std::free(buffer);
            errno = ENOMEM;
            return nullptr;
        }
    }
    // A read error is not the end of the document: taking it for one could
    // give a plausible but wrong answer.
    const bool failed = std::ferror(stdin) != 0;
    const int read_errno = errno;
    unlock_stdin();
    if (failed) {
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

// A list comes in one load, so unlike print_result it has no two loads to
// disagree.
void print_list_result(const document_input& doc, const char* query, int flags) {
    char* text = nullptr;
    int result = 0;
    if (doc.bytes != nullptr)
        result = list_query_bytes(&text, doc.bytes, doc.size, query, flags);
    else if (doc.own_text != nullptr)
        result = list_query_stdin(&text, doc.input, query, flags);
    else
        result = list_query(&text, doc.input, query, flags);
    // An error text is one record.
    if (result < 0)
        print_record(text, static_cast<size_t>(-result));
    else
        print_list(text, static_cast<size_t>(result));
    std::free(text);
}

int fetch_result(const document_input& doc, char* out, int capacity, const char* query,
                 int flags, int action) {
    if (doc.own_text != nullptr)
        return run_query_stdin(out, capacity, doc.input, query, flags, action);
    return run_query(out, capacity, doc.input, query, flags, action);
}

// A stream's bytes are read once and loaded once: its result comes whole,
// with no second load to disagree with the first.
void print_stream_result(const document_input& doc, const char* query, int flags,
                         int action) {
    char* text = nullptr;
    const int result = run_query_bytes(&text, doc.bytes, doc.size, query, flags, action);
    print_record(text, static_cast<size_t>(result < 0 ? -result : result));
    std::free(text);
}

// Fetches one get-text or full-query result through run_query and prints
// it between the delimiters, followed by output_end.
void print_result(const document_input& doc, const char* query, int flags, int action) {
    // Two loads of a file that changes in between can disagree; a cut or
    // empty result must never pass for the real one, so size and fetch again.
    constexpr int FETCH_ATTEMPTS = 3;
    for (int attempt = 0; attempt < FETCH_ATTEMPTS; ++attempt) {
        const int sized = fetch_result(doc, nullptr, 0, query, flags, action);
        const int length = sized < 0 ? -sized : sized;
        char* buffer = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
        if (buffer == nullptr)
            fail(OUT_OF_MEMORY);
        const int fetched = fetch_result(doc, buffer, length, query, flags, action);
        if (fetched == sized) {
            print_record(buffer, std::strlen(buffer));
            std::free(buffer);
            return;
        }
        std::free(buffer);
    }
    fail(INPUT_CHANGED);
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
    document_input doc;
    if (settle_query_and_input(req)) {
        doc.own_text = read_input_from_stdin();
        req.input = doc.own_text;
    }
    doc.input = req.input;
    if (names_a_file(doc.input))
        read_named_stream_whole(doc);
    use_utf8_console_output();
    if (verbose_flag != 0)
        print_verbose_trace(req);
    try {
        if (req.action == ACTION_COUNT) {
            run_count(doc, req.query);
        } else if (req.action == ACTION_LIST) {
            print_list_result(doc, req.query, req.flags);
        } else if (doc.bytes != nullptr) {
            print_stream_result(doc, req.query, req.flags, req.action);
        } else {
            keep_freed_memory_for_reuse();
            print_result(doc, req.query, req.flags, req.action);
        }
    } catch (const std::bad_alloc&) {
        fail(OUT_OF_MEMORY);
    }
    std::free(doc.bytes);
    std::free(doc.own_text);
    exit_program(0);
}
