#include "cli/driver.h"

#include "cli/explain.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/platform.h"
#include "cli/texts.h"
#include "zelkin.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the command line asks for: the engine's request, filled as the
// options are read, and what the driver itself does with the answers.
struct command_line {
    query_request asked;
    const char* input = nullptr;  // -i, or the second positional argument
    bool read_stdin = false;      // -@
    // -H: every positional argument after the query is an input too, and
    // each record begins with its input's name.
    bool with_filename = false;
    const char* delim = "";  // -d, whole: the trace shows it as it was given
    bool null_ends = false;  // -z
    // -b: each document is read one record at a time, as it streams.
    bool by_record = false;
    bool delim_given = false;  // -d, even empty
    bool json = false;         // -j: asked.json, and the records' frame
    // -u: the exit status says whether anything matched (0), nothing did
    // (1), or an answer was an error (2).
    bool unmatched_status = false;
};

// One input: where its document comes from, and what stands for it.
struct input {
    document_source source;
    // What the trace shows: the argument, or standard input's whole text
    // (valid until the input is answered, which frees it).
    const char* text = nullptr;
    // The name before each of its records under -H.
    const char* name = nullptr;
    // What an explanation of its error answer calls it: as name, but for
    // XML text given as an argument.
    const char* explained_name = nullptr;
};

// The name that stands for standard input in records under -H and in
// explanations.
const char STDIN_NAME[] = "(standard input)";
// What an explanation calls XML text given as an argument, which may be
// long and hold line feeds.
const char ARGUMENT_NAME[] = "(argument)";

// The ends of a run before any document is read; each returns the exit
// status, after saying why on standard error where it is an error.

int fatal_error(const char* message) {
    std::fprintf(stderr, FATAL_ERROR_FORMAT, message);
    return 1;
}

int usage_error(const char* message) {
    std::fputs(message, stderr);
    std::fprintf(stderr, HELP_HINT_FORMAT, PROGRAM_NAME);
    return 1;
}

// A usage error about one value: `format` takes it.
int usage_error_about(const char* format, const char* value) {
    std::fprintf(stderr, format, value);
    std::fprintf(stderr, HELP_HINT_FORMAT, PROGRAM_NAME);
    return 1;
}

// The scanner has written its line already.
int option_error() {
    std::fprintf(stderr, HELP_HINT_FORMAT, PROGRAM_NAME);
    return 1;
}

int print_help(output& out) {
    print_formatted(out, USAGE_FORMAT, PROGRAM_NAME);
    print_formatted(out, "%s\n", HELP_SUMMARY);
    print_formatted(out, "%s", HELP_BODY);
    return 0;
}

int print_version(output& out) {
    print_formatted(out, VERSION_BANNER_FORMAT, PROGRAM_BANNER_NAME, PROGRAM_VERSION,
                    BUILD_STAMP);
    print_formatted(out, "%s\n\n%s\n%s\n\n%s\n\n", VERSION_AUTHOR, VERSION_RIGHTS,
                    VERSION_DISCLAIMER, VERSION_INFO);
    return 0;
}

int print_examples(output& out) {
    print_formatted(out, "%s\n", EXAMPLES_TEXT);
    return 0;
}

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
// any '=' included. Returns the usage error's format when there is no '='
// or the name is not a variable name, else null.
const char* add_variable(query_request& asked, const char* binding) {
    const char* equals = std::strchr(binding, '=');
    if (equals == nullptr)
        return VAR_NEEDS_EQUALS_FORMAT;
    if (!is_variable_name(binding, equals))
        return VAR_BAD_NAME_FORMAT;
    asked.variables.push_back({std::string(binding, equals), std::string(equals + 1)});
    return nullptr;
}

// The namespace URI that the prefix xml stands for in every document.
const char XML_NAMESPACE[] = "http://www.w3.org/XML/1998/namespace";

// -N PREFIX=URI, split at the first '=': the URI is all that follows.
// Returns the usage error's format when there is no '=', the prefix is no
// name without a colon, the binding is one that XML reserves (xmlns, or xml
// to another URI), or the URI is empty; else null.
const char* add_namespace(query_request& asked, const char* binding) {
    const char* equals = std::strchr(binding, '=');
    if (equals == nullptr)
        return XMLNS_NEEDS_EQUALS_FORMAT;
    if (!is_ncname(binding, equals))
        return XMLNS_BAD_PREFIX_FORMAT;
    const std::string prefix(binding, equals);
    const char* uri = equals + 1;
    if (prefix == "xmlns")
        return XMLNS_PREFIX_RESERVED_FORMAT;
    if (prefix == "xml" && std::strcmp(uri, XML_NAMESPACE) != 0)
        return XML_PREFIX_RESERVED_FORMAT;
    if (*uri == '\0')
        return XMLNS_EMPTY_URI_FORMAT;
    asked.namespaces.push_back({prefix, uri});
    return nullptr;
}

// -p FORMAT: xml (the default), html or auto, the last one given winning.
// Returns the usage error's format for any other value, else null.
const char* set_parse_format(query_request& asked, const char* format) {
    if (std::strcmp(format, "html") == 0)
        asked.format = document_format::html;
    else if (std::strcmp(format, "auto") == 0)
        asked.format = document_format::sniffed;
    else if (std::strcmp(format, "xml") == 0)
        asked.format = document_format::xml;
    else
        return PARSE_FORMAT_FORMAT;
    return nullptr;
}

// Acts on each option in command-line order. Help, version, examples and
// errors end the run at once: the status to end with, else none.
std::optional<int> scan_options(command_line& line, output& out) {
    for (;;) {
        const int option = next_option(utf8_argc, utf8_argv, OPTION_STRING, long_options);
        switch (option) {
        case -1: return std::nullopt;
        case 0: break;  // --verbose: the scanner has set verbose_flag
        case '@': line.read_stdin = true; break;
        case 'a': line.asked.flags |= QUERY_ASCIIFY; break;
        case 'c': line.asked.action = ACTION_COUNT; break;
        case 'd': line.delim = opt_arg; line.delim_given = true; break;
        case 'f': line.asked.action = ACTION_FULL_QUERY; break;
        case 'g': line.asked.action = ACTION_GET_TEXT; break;
        case 'i': line.input = opt_arg; break;
        case 'l': line.asked.action = ACTION_LIST; break;
        case 'q': line.asked.query = opt_arg; break;
        case 'r': line.asked.flags |= QUERY_RAW; break;
        case 't': line.asked.flags |= QUERY_TRIM; break;
        case 'z': line.null_ends = true; break;
        case 'H': line.with_filename = true; break;
        case 'm': line.asked.match = opt_arg; break;
        case 'b': line.by_record = true; break;
        case 'j': line.json = true; break;
        case 'u': line.unmatched_status = true; break;
        case 'k': line.asked.keep_space = true; break;
        case VAR_OPTION:
            if (const char* error = add_variable(line.asked, opt_arg))
                return usage_error_about(error, opt_arg);
            break;
        case 'N':
            if (const char* error = add_namespace(line.asked, opt_arg))
                return usage_error_about(error, opt_arg);
            break;
        case 'p':
            if (const char* error = set_parse_format(line.asked, opt_arg))
                return usage_error_about(error, opt_arg);
            break;
        case 'h': return print_help(out);
        case 'v': return print_version(out);
        case 'E': return print_examples(out);
        default: return option_error();  // '?': the scanner has written its line
        }
    }
}

input argument_input(const char* argument) {
    input in;
    in.source.kind = source_kind::argument;
    in.source.text = argument;
    in.text = argument;
    in.name = argument;
    // The engine's rule: a '<' anywhere makes the argument XML text.
    in.explained_name = std::strchr(argument, '<') != nullptr ? ARGUMENT_NAME : argument;
    return in;
}

// Standard input's text, read whole, as the one input: given up to the
// engine, which parses it where it stands. Ends the run when the read
// failed.
std::optional<int> read_stdin_input(std::vector<input>& inputs) {
    inputs.reserve(1);  // so that nothing can fail once the text is read
    char* text = read_stdin_all();
    if (text == nullptr) {
        if (errno == ENOMEM)
            return fatal_error(OUT_OF_MEMORY);
        std::fprintf(stderr, CANNOT_READ_STDIN_FORMAT, std::strerror(errno));
        return 1;
    }
    input in;
    in.source.kind = source_kind::stdin_text;
    in.source.bytes = text;
    in.source.size = std::strlen(text);
    in.text = text;
    in.name = STDIN_NAME;
    in.explained_name = STDIN_NAME;
    inputs.push_back(in);
    return std::nullopt;
}

// The inputs named on the command line, in the order they are answered:
// the one that -i or the second positional argument names and, under -H,
// every positional argument after the query but the one taken for it.
void add_argument_inputs(const command_line& line, bool input_from_option,
                         std::vector<input>& inputs) {
    inputs.push_back(argument_input(line.input));
    if (!line.with_filename)
        return;
    for (int i = opt_index + (input_from_option ? 1 : 2); i < utf8_argc; ++i)
        inputs.push_back(argument_input(utf8_argv[i]));
}

// The settled request; the options beyond the first ones each add a line
// only when given, so that a trace without them is as it always was.
void print_verbose_trace(output& out, const command_line& line, const char* input_text) {
    const query_request& asked = line.asked;
    print_formatted(out, VERBOSE_TRACE_FORMAT, input_text, asked.query,
                    action_names[asked.action], line.delim, static_cast<unsigned>(asked.flags));
    if (asked.format == document_format::html)
        print_formatted(out, "%s", TRACE_PARSE_HTML);
    else if (asked.format == document_format::sniffed)
        print_formatted(out, "%s", TRACE_PARSE_AUTO);
    if (asked.match != nullptr)
        print_formatted(out, TRACE_MATCH_FORMAT, asked.match);
    for (const variable_binding& binding : asked.variables)
        print_formatted(out, TRACE_VAR_FORMAT, binding.name.c_str(), binding.value.c_str());
    for (const namespace_binding& binding : asked.namespaces)
        print_formatted(out, TRACE_XMLNS_FORMAT, binding.prefix.c_str(), binding.uri.c_str());
    if (line.null_ends)
        print_formatted(out, "%s", TRACE_NULL);
    if (line.with_filename)
        print_formatted(out, "%s", TRACE_WITH_FILENAME);
    if (line.by_record)
        print_formatted(out, "%s", TRACE_BY_RECORD);
    if (line.json)
        print_formatted(out, "%s", TRACE_JSON);
    if (line.unmatched_status)
        print_formatted(out, "%s", TRACE_UNMATCHED_STATUS);
    if (asked.keep_space)
        print_formatted(out, "%s", TRACE_KEEP_SPACE);
    print_formatted(out, "%s", VERBOSE_TRACE_END);
}

// Says on standard error where and why `result` is an error, or which of
// its records are and why, once the answer itself has left, so that the
// two reach a terminal in that order.
void print_explanation(output& out, const answer& result, const input& in) {
    if (!result.explanation && result.record_errors.empty())
        return;
    flush_output(out);
    std::string text;
    if (result.explanation)
        text = explanation_text(*result.explanation, in.explained_name);
    for (const record_error& error : result.record_errors)
        text += record_explanation_text(error.record + 1, error.reason, in.explained_name);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// -b: whether the request can be read by record; the usage error's status
// when it cannot.
std::optional<int> refuse_by_record(const command_line& line, const prepared_query& prepared) {
    // A page is parsed whole, and under -p auto any input may be one.
    if (line.asked.format != document_format::xml)
        return usage_error(BY_RECORD_HTML);
    const std::optional<by_record_refusal> refused = ::refuse_by_record(prepared);
    if (!refused)
        return std::nullopt;
    const char* format = BY_RECORD_QUERY_FORMAT;
    if (refused->query == by_record_refusal::query_kind::match)
        format = BY_RECORD_MATCH_QUERY_FORMAT;
    else if (refused->query == by_record_refusal::query_kind::inside_record)
        format = BY_RECORD_INSIDE_FORMAT;
    else if (refused->query == by_record_refusal::query_kind::order)
        format = BY_RECORD_ORDER_FORMAT;
    std::fprintf(stderr, format, refused->token.c_str(), refused->column);
    std::fprintf(stderr, HELP_HINT_FORMAT, PROGRAM_NAME);
    return 1;
}

// Standard input under -b: read as it streams, never whole.
void add_streamed_stdin(std::vector<input>& inputs) {
    input in;
    in.source.kind = source_kind::standard_input;
    in.text = STDIN_NAME;
    in.name = STDIN_NAME;
    in.explained_name = STDIN_NAME;
    inputs.push_back(in);
}

// What -u makes of the answers: 2 when any was an error, or held an error
// record, else 1 when none matched, else 0.
struct unmatched_status {
    bool any_error = false;
    bool any_match = false;

    void note(const answer& result) {
        any_error = any_error || result.kind != error_kind::none || !result.record_errors.empty();
        any_match = any_match || result.matched;
    }
    int status() const { return any_error ? 2 : any_match ? 0 : 1; }
};

// Prints the parts of an answer read by record as they come, so that the
// records of a document larger than memory leave as it is read.
class printing_sink : public record_sink {
public:
    printing_sink(output& out, bool counted, const input& in, unmatched_status& statuses)
        : out_(out), counted_(counted), in_(in), statuses_(statuses) {}
    void records(const answer& part) override {
        print_answer(out_, part, counted_);
        statuses_.note(part);
        if (verbose_flag != 0)
            print_explanation(out_, numbered_in_input(part), in_);
        printed_ += part.record_count();
    }
    void piece(std::string_view bytes, bool first) override {
        if (first)
            begin_record(out_);
        write_bytes(out_, bytes.data(), bytes.size());
    }
    void end_pieces(const answer& summary) override {
        end_record(out_);
        statuses_.note(summary);
        if (verbose_flag != 0)
            print_explanation(out_, numbered_in_input(summary), in_);
        ++printed_;
    }

private:
    // `part`, its error records numbered among all that the input printed.
    answer numbered_in_input(const answer& part) const {
        answer numbered = part;
        for (record_error& error : numbered.record_errors)
            error.record += printed_;
        return numbered;
    }

    output& out_;
    bool counted_;
    const input& in_;
    unmatched_status& statuses_;
    size_t printed_ = 0;
};

// The options that cannot go together: -j frames its values itself.
std::optional<int> check_combinations(const command_line& line) {
    if (line.json && line.delim_given)
        return usage_error(JSON_WITH_DELIM);
    if (line.json && line.null_ends)
        return usage_error(JSON_WITH_NULL);
    return std::nullopt;
}

// The whole run after the arguments are converted; returns the exit status.
int run(output& out) {
    command_line line;
    if (const std::optional<int> end = scan_options(line, out))
        return *end;
    if (const std::optional<int> end = check_combinations(line))
        return *end;
    line.asked.json = line.json;
    const bool input_from_option = line.input != nullptr;
    const settlement settled = settle_positionals(utf8_argc, utf8_argv, opt_index,
                                                  line.read_stdin, line.asked.query, line.input);
    if (settled == settlement::missing_query)
        return usage_error(MISSING_QUERY);
    if (settled == settlement::missing_input)
        return usage_error(MISSING_INPUT);
    // Compiled once, however many documents it answers. Under --verbose,
    // each error answer comes with its explanation.
    line.asked.explain_errors = verbose_flag != 0;
    const prepared_query prepared = prepare_query(line.asked);
    if (line.by_record) {
        if (const std::optional<int> end = refuse_by_record(line, prepared))
            return *end;
    }
    // Standard input is one more input, the only one when it is read.
    std::vector<input> inputs;
    if (settled == settlement::from_stdin && line.by_record) {
        add_streamed_stdin(inputs);
    } else if (settled == settlement::from_stdin) {
        if (const std::optional<int> end = read_stdin_input(inputs))
            return *end;
    } else {
        add_argument_inputs(line, input_from_option, inputs);
    }
    set_delimiters(out, line.delim);
    out.end = line.null_ends ? '\0' : '\n';
    out.json = line.json;
    out.json_per_match = line.asked.match != nullptr;
    out.json_ascii = (line.asked.flags & QUERY_ASCIIFY) != 0;
    unmatched_status statuses;
    use_utf8_console_output();
    const bool counted = line.asked.action == ACTION_COUNT;
    // Each document is answered, printed and freed before the next is
    // loaded, so that memory holds one document at a time.
    for (const input& in : inputs) {
        if (verbose_flag != 0)
            print_verbose_trace(out, line, in.text);
        out.name = line.with_filename ? in.name : nullptr;
        if (line.by_record) {
            printing_sink sink(out, counted, in, statuses);
            answer_by_record(prepared, in.source, sink);
        } else {
            const answer result = answer_document(prepared, in.source);
            print_answer(out, result, counted);
            statuses.note(result);
            if (verbose_flag != 0)
                print_explanation(out, result, in);
        }
        // Each input's records leave at once, in one write where they fit:
        // runs side by side (xargs -P) never cut into each other's records,
        // and a reader sees them before the next input is read, which may
        // wait for that very reader (a pipe it writes once it has them).
        if (line.with_filename)
            flush_output(out);
    }
    return line.unmatched_status ? statuses.status() : 0;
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

int zelkin_main(int argc, platform_char** argv) {
    output out;
    int status = 1;
    try {
        status = make_utf8_args(argc, argv) ? run(out) : fatal_error(OUT_OF_MEMORY);
    } catch (const std::bad_alloc&) {
        status = fatal_error(OUT_OF_MEMORY);
    }
    free_utf8_args();
    // A failed write on standard output is reported and turns status 0
    // into 1.
    if (!flush_output(out)) {
        std::fprintf(stderr, CANNOT_WRITE_STDOUT_FORMAT, std::strerror(out.write_errno));
        if (status == 0)
            status = 1;
    }
    return status;
}
