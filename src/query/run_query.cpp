// The engine's entry points: loading, dispatch to an action, the escaping
// pass and the sized-buffer hand-over; the list in one load; the count.
#include "zelkin.h"

#include "escape/asciify.h"
#include "query/engine.h"
#include "query/load_file.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Options for the default load: references expanded, line ends normalised,
// CDATA kept, tab/CR/LF in attribute values turned into blanks.
constexpr unsigned int PARSE_PLAIN = pugi::parse_default;
// The --trim load: also trims text nodes and collapses attribute whitespace.
constexpr unsigned int PARSE_TRIMMED =
    pugi::parse_default | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata;
static_assert(PARSE_PLAIN == 0x74 && PARSE_TRIMMED == 0x8F4, "parse option sets changed");

// Any '<' makes the input XML text, so a file whose name holds one cannot
// be named as the input.
bool is_xml_text(const char* input) {
    return std::strchr(input, '<') != nullptr;
}

// XML text is only read here: pugixml parses a copy of it. Text from
// standard input (`origin`) is converted from a declared legacy encoding.
load_result load_for_query(pugi::xml_document& doc, const char* input, unsigned int options,
                           bytes_origin origin = bytes_origin::text) {
    if (is_xml_text(input))
        return load_document_bytes(doc, const_cast<char*>(input), std::strlen(input), options,
                                   origin, false);
    return load_file(doc, input, options);
}

unsigned int parse_options(int flags) {
    return (flags & QUERY_TRIM) ? PARSE_TRIMMED : PARSE_PLAIN;
}

const char RESULT_TOO_LARGE_TEXT[] = "**ERROR: Result too large (2 GiB or more)**";

std::string load_error_text(const load_result& loaded) {
    return std::string("**ERROR:") + loaded.description() + "**";
}

std::string run_action(const pugi::xml_document& doc, const char* query, int action,
                       bool& error) {
    switch (action) {
    case ACTION_GET_TEXT:
        return get_text_query(doc, query, error);
    case ACTION_FULL_QUERY:
        return full_query(doc, query, error);
    default:
        return std::string();
    }
}

// The result text of get-text or full query on a loaded document, and
// whether it is an error text.
std::string action_result(const pugi::xml_document& doc, const char* query, int flags,
                          int action, bool& error) {
    std::string result;
    try {
        result = run_action(doc, query, action, error);
        if (!error && (flags & QUERY_ASCIIFY)) {
            // Measured first: escaping can make a text six times longer, and
            // one over the limit must be refused without being built.
            if (asciified_size_exceeds(result, MAX_RESULT_BYTES)) {
                error = true;
                return RESULT_TOO_LARGE_TEXT;
            }
            result = asciify_utf8(result, error);
        }
    } catch (const result_too_large&) {
        // Node printing stopped before its text passed the limit below.
        error = true;
        return RESULT_TOO_LARGE_TEXT;
    }
    // The length must fit the signed 32-bit result; a wrapped length would
    // hand back a cut or garbled text.
    if (result.size() > MAX_RESULT_BYTES) {
        error = true;
        result = RESULT_TOO_LARGE_TEXT;
    }
    return result;
}

int hand_over_error(const std::string& text, char* out, int capacity) {
    return hand_over(text, true, out, capacity);
}

// Selects the list's nodes and measures its text: the length, or an error
// text in `error_text`.
size_t prepare_list(const pugi::xml_document& doc, const char* query, bool asciify,
                    pugi::xpath_node_set& set, std::string& error_text) {
    try {
        set = select_in_document_order(doc, query);
        return measure_list(set, asciify, error_text);
    } catch (const pugi::xpath_exception& e) {
        error_text = bad_xpath_text(e);
    } catch (const result_too_large&) {
        error_text = RESULT_TOO_LARGE_TEXT;
    }
    return 0;
}

// The list is measured on every call and written only into a buffer that
// holds it, straight from the document: its text never exists twice.
int run_list(const pugi::xml_document& doc, const char* query, int flags, char* out,
             int capacity) {
    const bool asciify = (flags & QUERY_ASCIIFY) != 0;
    pugi::xpath_node_set set;
    std::string error_text;
    const size_t length = prepare_list(doc, query, asciify, set, error_text);
    if (!error_text.empty())
        return hand_over_error(error_text, out, capacity);
    const int signed_length = static_cast<int>(length);
    if (out == nullptr || capacity <= 0)
        return signed_length;
    if (capacity < signed_length) {
        out[0] = '\0';
        return -1;
    }
    write_list(set, asciify, out);
    out[length] = '\0';
    return signed_length;
}

// An error text for list_query's caller: a heap copy, its length negated.
int hand_over_error_copy(const std::string& text, char** out) {
    *out = static_cast<char*>(std::malloc(text.size() + 1));
    if (*out == nullptr)
        throw std::bad_alloc();
    std::memcpy(*out, text.c_str(), text.size() + 1);
    return -static_cast<int>(text.size());
}

// list_query's work once `doc` has been loaded: the text is measured, then
// written into a block of exactly its size.
int list_loaded(const pugi::xml_document& doc, const load_result& loaded, char** text,
                const char* query, int flags) {
    *text = nullptr;
    if (!loaded)
        return hand_over_error_copy(load_error_text(loaded), text);
    output_format_flags = (flags & QUERY_RAW) ? pugi::format_raw : pugi::format_indent;
    const bool asciify = (flags & QUERY_ASCIIFY) != 0;
    pugi::xpath_node_set set;
    std::string error_text;
    const size_t length = prepare_list(doc, query, asciify, set, error_text);
    if (!error_text.empty())
        return hand_over_error_copy(error_text, text);
    char* list = static_cast<char*>(std::malloc(length + 1));
    if (list == nullptr)
        throw std::bad_alloc();
    write_list(set, asciify, list);
    list[length] = '\0';
    *text = list;
    return static_cast<int>(length);
}

// Truncates toward zero; NaN and values outside the int range give INT_MIN.
int count_to_int(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

// run_query's work once `doc` has been loaded, with `loaded` telling how
// that went.
int query_loaded(const pugi::xml_document& doc, const load_result& loaded, char* out,
                 int capacity, const char* query, int flags, int action) {
    if (!loaded)
        return hand_over_error(load_error_text(loaded), out, capacity);
    output_format_flags = (flags & QUERY_RAW) ? pugi::format_raw : pugi::format_indent;
    if (action == ACTION_LIST)
        return run_list(doc, query, flags, out, capacity);
    bool error = false;
    const std::string text = action_result(doc, query, flags, action, error);
    return hand_over(text, error, out, capacity);
}

// The count of `query` in the document that `doc` was loaded into, or the
// count's error code.
int count_in(const pugi::xml_document& doc, const load_result& loaded, const char* query) {
    if (!loaded)
        return -2;
    try {
        const std::string expression = std::string("count(") + query + ")";
        const pugi::xpath_query count(expression.c_str());
        return count_to_int(count.evaluate_number(pugi::xpath_node(doc)));
    } catch (const pugi::xpath_exception&) {
        return -3;
    }
}

}  // namespace

int run_query(char* out, int capacity, const char* input, const char* query, int flags,
              int action) {
    pugi::xml_document doc;
    const load_result loaded = load_for_query(doc, input, parse_options(flags));
    return query_loaded(doc, loaded, out, capacity, query, flags, action);
}

int run_query_stdin(char* out, int capacity, const char* input, const char* query, int flags,
                    int action) {
    pugi::xml_document doc;
    const load_result loaded =
        load_for_query(doc, input, parse_options(flags), bytes_origin::stdin_text);
    return query_loaded(doc, loaded, out, capacity, query, flags, action);
}

int run_query_bytes(char** text, char* data, size_t size, const char* query, int flags,
                    int action) {
    *text = nullptr;
    pugi::xml_document doc;
    const load_result loaded =
        load_document_bytes(doc, data, size, parse_options(flags), bytes_origin::stream, true);
    if (!loaded)
        return hand_over_error_copy(load_error_text(loaded), text);
    output_format_flags = (flags & QUERY_RAW) ? pugi::format_raw : pugi::format_indent;
    bool error = false;
    const std::string result = action_result(doc, query, flags, action, error);
    *text = static_cast<char*>(std::malloc(result.size() + 1));
    if (*text == nullptr)
        throw std::bad_alloc();
    std::memcpy(*text, result.c_str(), result.size() + 1);
    const int length = static_cast<int>(result.size());
    return error ? -length : length;
}

int list_query(char** text, const char* input, const char* query, int flags) {
    pugi::xml_document doc;
    const load_result loaded = load_for_query(doc, input, parse_options(flags));
    return list_loaded(doc, loaded, text, query, flags);
}

int list_query_stdin(char** text, const char* input, const char* query, int flags) {
    pugi::xml_document doc;
    const load_result loaded =
        load_for_query(doc, input, parse_options(flags), bytes_origin::stdin_text);
    return list_loaded(doc, loaded, text, query, flags);
}

int list_query_bytes(char** text, char* data, size_t size, const char* query, int flags) {
    pugi::xml_document doc;
    const load_result loaded =
        load_document_bytes(doc, data, size, parse_options(flags), bytes_origin::stream, true);
    return list_loaded(doc, loaded, text, query, flags);
}

int count_query(const char* input, const char* query) {
    pugi::xml_document doc;
    // XML text is always read as UTF-8 here, and --trim never applies.
    const load_result loaded =
        is_xml_text(input) ? load_document_bytes(doc, const_cast<char*>(input),
                                                 std::strlen(input), PARSE_PLAIN,
                                                 bytes_origin::utf8_text, false)
                           : load_file(doc, input, PARSE_PLAIN);
    return count_in(doc, loaded, query);
}

int count_query_in_place(char* input, const char* query) {
    pugi::xml_document doc;
    const load_result loaded =
        is_xml_text(input) ? load_document_bytes(doc, input, std::strlen(input), PARSE_PLAIN,
                                                 bytes_origin::utf8_text, true)
                           : load_file(doc, input, PARSE_PLAIN);
    return count_in(doc, loaded, query);
}

int count_query_bytes(char* data, size_t size, const char* query) {
    pugi::xml_document doc;
    const load_result loaded =
        load_document_bytes(doc, data, size, PARSE_PLAIN, bytes_origin::stream, true);
    return count_in(doc, loaded, query);
}
