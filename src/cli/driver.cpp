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
#include <string>
#include <utility>
#include <vector>

namespace {

// Delimiter bytes around get-text, full-query and list results; "" for none.
const char* output_delim = "";
// The byte after each of those results: a line feed, or NUL with -z.
char output_end = '\n';

// Frees the argument copies, flushes standard output and ends the process.
// A failed write on standard output is reported and turns status 0 into 1.
[[noreturn]] void exit_program(int status);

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

// A usage error about one value: `format` takes it.
[[noreturn]] void usage_error_about(const char* format, const char* value) {
    std::fprintf(stderr, format, value);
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
    document_format format = document_format::xml;  // -p
    const char* query = nullptr;
    const char* input = nullptr;
    bool read_stdin = false;
    // -H: every positional argument after the query is an input too, and
    // each record begins with its input's name.
    bool with_filename = false;
    const char* match = nullptr;  // -m
    // --var, in command-line order: name and value.
    std::vector<std::pair<std::string, std::string>> variables;
    // -N, in command-line order: prefix and namespace URI.
    std::vector<std::pair<std::string, std::string>> namespaces;
};

// The name that stands for standard input in records under -H.
const char STDIN_NAME[] = "(standard input)";

bool is_name_start_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool is_name_byte(unsigned char c) {
    return is_name_start_byte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An XML name without a colon, as an XPath variable's name is read (bytes
// from 0x80 up are taken as name characters, as the XPath reader takes them).
bool is_ncname(const char* begin, const char* end) {
    if (begin == end || !is_name_start_byte(static_cast<unsigned char>(*begin)))
        return false;
    for (const char* p = begin + 1; p != end; ++p)
        if (!is_name_byte(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// A name that $NAME can refer to: NCName, or prefix:NCName.
bool is_variable_name(const char* begin, const char* end) {
    const char* colon = static_cast<const char*>(std::memchr(begin, ':', end - begin));
    if (colon == nullptr)
        return is_ncname(begin, end);
    return is_ncname(begin, colon) && is_ncname(colon + 1, end);
}

// --var NAME=VALUE, split at the first '=': the value is all that follows,
// any '=' included. A usage error when there is no '=' or the name is not a
// variable name.
void add_variable(request& req, const char* binding) {
    const char* equals = std::strchr(binding, '=');
    if (equals == nullptr)
        usage_error_about(VAR_NEEDS_EQUALS_FORMAT, binding);
    if (!is_variable_name(binding, equals))
        usage_error_about(VAR_BAD_NAME_FORMAT, binding);
    req.variables.emplace_back(std::string(binding, equals), std::string(equals + 1));
}

// Bindings (variable_binding, namespace_binding) as the engine takes them,
// pointing into `pairs`.
template <typename Binding>
std::vector<Binding> bindings_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<Binding> bindings;
    for (const auto& [first, second] : pairs)
        bindings.push_back({first.c_str(), second.c_str()});
    return bindings;
}

// The namespace URI that the prefix xml stands for in every document.
const char XML_NAMESPACE[] = "http://www.w3.org/XML/1998/namespace";

// -N PREFIX=URI, split at the first '=': the URI is all that follows. A
// usage error when there is no '=', the prefix is no name without a colon,
// the binding is one that XML reserves (xmlns, or xml to another URI), or
// the URI is empty.
void add_namespace(request& req, const char* binding) {
    const char* equals = std::strchr(binding, '=');
    if (equals == nullptr)
        usage_error_about(XMLNS_NEEDS_EQUALS_FORMAT, binding);
    if (!is_ncname(binding, equals))
        usage_error_about(XMLNS_BAD_PREFIX_FORMAT, binding);
    const std::string prefix(binding, equals);
    const char* uri = equals + 1;
    if (prefix == "xmlns")
        usage_error_about(XMLNS_PREFIX_RESERVED_FORMAT, binding);
    if (prefix == "xml" && std::strcmp(uri, XML_NAMESPACE) != 0)
        usage_error_about(XML_PREFIX_RESERVED_FORMAT, binding);
    if (*uri == '\0')
        usage_error_about(XMLNS_EMPTY_URI_FORMAT, binding);
    req.namespaces.emplace_back(prefix, uri);
}

// -p FORMAT: xml (the default) or html, the last one given winning.
void set_parse_format(request& req, const char* format) {
    if (std::strcmp(format, "html") == 0)
        req.format = document_format::html;
    else if (std::strcmp(format, "xml") == 0)
        req.format = document_format::xml;
    else
        usage_error_about(PARSE_FORMAT_FORMAT, format);
}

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
        case 'H': req.with_filename = true; break;
        case 'm': req.match = opt_arg; break;
        case VAR_OPTION: add_variable(req, opt_arg); break;
        case 'N': add_namespace(req, opt_arg); break;
        case 'p': set_parse_format(req, opt_arg); break;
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

void print_verbose_trace(const request& req, const char* input) {
    print_out(VERBOSE_TRACE_FORMAT, input, req.query, action_names[req.action], output_delim,
              static_cast<unsigned>(req.flags));
}

// The inputs that follow the first one under -H: every positional argument
// after the query, but the one that was taken for the first input.
void add_other_inputs(const request& req, bool input_from_option,
                      std::vector<const char*>& inputs) {
    if (!req.with_filename)
        return;
    for (int i = opt_index + (input_from_option ? 1 : 2); i < utf8_argc; ++i)
        inputs.push_back(utf8_argv[i]);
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

// The name before a record under -H, and what follows it: a TAB, or NUL
// with -z. Nothing without -H (`name` null).
void print_name(const char* name) {
    if (name == nullptr)
        return;
    write_out(name, std::strlen(name));
    const char separator = output_end == '\0' ? '\0' : '\t';
    write_out(&separator, 1);
}

// One result or list value between the delimiters, then output_end.
// Written as bytes: printf counts what it writes in an int, so a result of
// INT_MAX bytes, the largest the engine hands over, would fail with its
// line feed; and a list's values are told apart by length, not by a NUL.
void print_record(const char* name, const char* text, size_t length) {
    char open[2] = "";
    char close[2] = "";
    const size_t delim_length = std::strlen(output_delim);
    if (delim_length >= 1) {
        open[0] = output_delim[0];
        close[0] = output_delim[delim_length >= 2 ? 1 : 0];
    }
    print_name(name);
    write_out(open, std::strlen(open));
    write_out(text, length);
    write_out(close, std::strlen(close));
    write_out(&output_end, 1);
}

// A count's line, or a count error's, never between delimiters. It keeps
// its line feed under -z, as grep -zc does, but for a record under -H,
// where every record is a NUL pair.
void print_count_record(const char* name, const std::string& text) {
    print_name(name);
    write_out(text.data(), text.size());
    const char end = name != nullptr ? output_end : '\n';
    write_out(&end, 1);
}

// The line for a count, or for its error code, without its line feed.
std::string count_text(int count) {
    if (count == -3)
        return COUNT_BAD_QUERY;
    if (count == -2)
        return COUNT_LOAD_ERROR;
    char line[64];
    if (count >= 0)
        std::snprintf(line, sizeof line, "%d", count);
    else
        std::snprintf(line, sizeof line, COUNT_OTHER_ERROR_FORMAT, count);
    std::string text(line);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Each NUL-ended record of `text` printed by `print_one`. With `plain` (no
// delimiters, no names) the records are the text itself, each NUL turned
// into output_end, written at once.
template <typename Print>
void print_records(char* text, size_t length, bool plain, Print&& print_one) {
    if (plain) {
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
        print_one(value, static_cast<size_t>(value_end - value));
        value = value_end + 1;
    }
}

// One answer as its action prints it: a count's line, an error text or a
// result as one record, or each of its records (a list's values, or one
// answer per match); each preceded by `name` under -H.
void print_answer(answer& result, int action, const char* name) {
    if (action == ACTION_COUNT) {
        if (result.error)  // too much to print for one document
            print_count_record(name, result.text);
        else if (!result.records)
            print_count_record(name, count_text(result.count));
        else  // one count per match, each its own line
            print_records(result.text.data(), result.text.size(), false,
                          [name](const char* text, size_t length) {
                              print_count_record(name, std::string(text, length));
                          });
    } else if (!result.records) {
        print_record(name, result.text.data(), result.text.size());
    } else {
        const bool plain = output_delim[0] == '\0' && name == nullptr;
        print_records(result.text.data(), result.text.size(), plain,
                      [name](const char* text, size_t length) {
                          print_record(name, text, length);
                      });
    }
}

}  // namespace

void zelkin_main(int argc, platform_char** argv) {
    if (!make_utf8_args(argc, argv))
        fail(OUT_OF_MEMORY);
    request req;
    scan_options(req);
    const bool input_from_option = req.input != nullptr;
    char* stdin_text = nullptr;
    std::vector<const char*> inputs;
    if (settle_query_and_input(req)) {
        stdin_text = read_input_from_stdin();
        req.input = stdin_text;
    } else {
        inputs.push_back(req.input);
        add_other_inputs(req, input_from_option, inputs);
    }
    use_utf8_console_output();
    try {
        query_request asked;
        asked.action = req.action;
        asked.flags = req.flags;
        asked.format = req.format;
        asked.query = req.query;
        asked.match = req.match;
        const auto bindings = bindings_of<variable_binding>(req.variables);
        asked.variables = bindings.data();
        asked.variable_count = bindings.size();
        const auto namespaces = bindings_of<namespace_binding>(req.namespaces);
        asked.namespaces = namespaces.data();
        asked.namespace_count = namespaces.size();
        // Compiled once, however many documents it answers.
        const prepared_query prepared = prepare_query(asked);
        if (stdin_text != nullptr) {
            if (verbose_flag != 0)
                print_verbose_trace(req, stdin_text);
            // Given up to the engine, which parses it where it stands.
            document_source source;
            source.kind = source_kind::stdin_text;
            source.bytes = stdin_text;
            source.size = std::strlen(stdin_text);
            answer result = answer_document(prepared, source);
            print_answer(result, req.action, req.with_filename ? STDIN_NAME : nullptr);
        }
        // Each document is answered, printed and freed before the next is
        // loaded, so that memory holds one document at a time.
        for (const char* input : inputs) {
            if (verbose_flag != 0)
                print_verbose_trace(req, input);
            document_source source;
            source.kind = source_kind::argument;
            source.text = input;
            answer result = answer_document(prepared, source);
            print_answer(result, req.action, req.with_filename ? input : nullptr);
            // Each input's records leave in one write where they fit, so
            // that runs side by side (xargs -P) never cut into each other's
            // records.
            if (req.with_filename && std::fflush(stdout) != 0 && stdout_write_errno == 0)
                stdout_write_errno = errno != 0 ? errno : EIO;
        }
    } catch (const std::bad_alloc&) {
        fail(OUT_OF_MEMORY);
    }
    exit_program(0);
}
