// The engine's two entry points: loading, dispatch to an action, the escaping
// pass and the sized-buffer hand-over.
#include "zelkin.h"

#include "escape/asciify.h"
#include "query/engine.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Options for the default load: references expanded, line ends normalised,
// CDATA kept, tab/CR/LF in attribute values turned into blanks.
constexpr unsigned int PARSE_PLAIN = pugi::parse_default;
// The --trim load: also trims text nodes and collapses attribute whitespace.
constexpr unsigned int PARSE_TRIMMED =
    pugi::parse_default | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata;
static_assert(PARSE_PLAIN == 0x74 && PARSE_TRIMMED == 0x8F4, "parse option sets changed");

// Any '<' makes the input XML text; a file name can never hold one.
bool is_xml_text(const char* input) {
    return std::strchr(input, '<') != nullptr;
}

#ifdef _WIN32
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
#endif

// Whether a file name names a directory or a named pipe, neither of which
// pugixml can load; false when it cannot be told.
bool names_directory_or_pipe(const char* path) {
    std::error_code ignored;
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::u8path(path), ignored);
    return std::filesystem::is_directory(status) || std::filesystem::is_fifo(status);
}

pugi::xml_parse_result load_named_file(pugi::xml_document& doc, const char* path,
                                       unsigned int options) {
    // Both fail with the I/O error they are, without being opened. A
    // directory opens like a file on Linux, and pugixml, sizing it, asks
    // for an impossible block and reports "Could not allocate memory":
    // misleading for a folder named by mistake. Opening a named pipe waits
    // for a writer, and since pugixml sizes a file before reading it, it
    // could only fail afterwards; the driver loads every input twice, and a
    // pipe empties after one read, so the second load would wait for ever.
    if (names_directory_or_pipe(path)) {
        pugi::xml_parse_result not_read;
        not_read.status = pugi::status_io_error;
        return not_read;
    }
#ifdef _WIN32
    return doc.load_file(utf16_path(path).c_str(), options, pugi::encoding_auto);
#else
    return doc.load_file(path, options, pugi::encoding_auto);
#endif
}

pugi::xml_parse_result load_for_query(pugi::xml_document& doc, const char* input,
                                      unsigned int options) {
    if (is_xml_text(input))
        return doc.load_buffer(input, std::strlen(input), options, pugi::encoding_auto);
    return load_named_file(doc, input, options);
}

const char RESULT_TOO_LARGE_TEXT[] = "**ERROR: Result too large (2 GiB or more)**";

std::string load_error_text(const pugi::xml_parse_result& loaded) {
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

// The result text of one request and whether it is an error text.
std::string query_result(const char* input, const char* query, int flags, int action,
                         bool& error) {
    pugi::xml_document doc;
    error = false;
    const pugi::xml_parse_result loaded =
        load_for_query(doc, input, (flags & QUERY_TRIM) ? PARSE_TRIMMED : PARSE_PLAIN);
    if (!loaded) {
        error = true;
        return load_error_text(loaded);
    }
    output_format_flags = (flags & QUERY_RAW) ? pugi::format_raw : pugi::format_indent;
    std::string result;
    try {
        result = run_action(doc, query, action, error);
        if (!error && (flags & QUERY_ASCIIFY))
            result = asciify_utf8(result, error);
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

int hand_over(const std::string& text, bool error, char* out, int capacity) {
    const int length = static_cast<int>(text.size());
    const int signed_length = error ? -length : length;
    if (out == nullptr || capacity <= 0)
        return signed_length;
    if (capacity < length) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return signed_length;
}

// Truncates toward zero; NaN and values outside the int range give INT_MIN.
int count_to_int(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int run_query(char* out, int capacity, const char* input, const char* query, int flags,
              int action) {
    bool error = false;
    const std::string text = query_result(input, query, flags, action, error);
    return hand_over(text, error, out, capacity);
}

int count_query(const char* input, const char* query) {
    pugi::xml_document doc;
    // XML text is always read as UTF-8 here, and --trim never applies.
    const pugi::xml_parse_result loaded =
        is_xml_text(input) ? doc.load_string(input, PARSE_PLAIN)
                           : load_named_file(doc, input, PARSE_PLAIN);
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
