/*
 * Holds the engine's error reasons as constants and turns a reason into printed text in one of
 * three shapes: a framed text, a JSON object or a count's line. A reason stays unframed until
 * error_text, append_json_error or count_error_line wraps it, so the same words serve each shape.
 * No function here keeps state, so the order of calls is free.
 */
#include "query/error_texts.h"

#include "text/json_escape.h"

#include <cstdio>

// The reasons that stand in a framed text too are written once here.
#define MALFORMED_UTF8 "Malformed or illegal UTF-8 sequence in XML"

const char MALFORMED_UTF8_REASON[] = MALFORMED_UTF8;
const char RESULT_TOO_LARGE_REASON[] = "Result too large (2 GiB or more)";
const char NO_COUNT_REASON[] = "The count is not a whole number from 0 to 2147483647";

const char NO_HTML_PARSER_REASON[] = "This zelkin reads no HTML: it was built without an HTML parser";
const char NO_RECORD_READER_REASON[] =
    "This zelkin reads no document by record: it was built without expat";
const char PAGE_TOO_LARGE_REASON[] = "HTML page too large (4 GiB or more)";
const char INVALID_BYTES_REASON[] = "Invalid byte sequence for the document's declared encoding";
const char CONVERTED_TOO_LARGE_REASON[] =
    "Document too large once converted to UTF-8 (2 GiB or more)";
// pugixml's own words for the same.
const char CONVERSION_OUT_OF_MEMORY_REASON[] = "Could not allocate memory";

const char NOT_A_DOCUMENT_FILE_REASON[] = "Not a regular file, pipe or socket";
const char FILE_SHRANK_REASON[] = "The file shrank while it was read";

const char COUNT_LOAD_FAILED_REASON[] = "File cannot be opened or is invalid XML";
const char COUNT_QUERY_FAILED_REASON[] = "Invalid XPath query";

// Spelled out as a constant, this must stay equal to what error_text builds from ANSWER_FRAME, the
// reason and FRAME_END; a change to either frame has to be repeated here.
const char MALFORMED_UTF8_TEXT[] = "**ERROR: " MALFORMED_UTF8 "**";
// Less the closing NUL: 9 bytes of frame, 42 of reason and 2 of end make 53. The array's size is
// known only here, since the header declares it without bounds.
const size_t MALFORMED_UTF8_TEXT_SIZE = sizeof MALFORMED_UTF8_TEXT - 1;

const char JSON_NULL[] = "null";

namespace {

const char LOAD_FRAME[] = "**ERROR:";
const char QUERY_FRAME[] = "**ERROR: BAD_XPATH:";
const char ANSWER_FRAME[] = "**ERROR: ";
const char FRAME_END[] = "**";
// A count's error lines have no closing frame.
const char COUNT_FRAME[] = "**ERROR: ";
// Passed to snprintf as a format, so it must keep exactly one %d.
const char NEGATIVE_COUNT_FORMAT[] = "**ERROR %d";
const char JSON_ERROR_START[] = "{\"error\": ";
const char JSON_ERROR_END[] = "}";

// A new error_kind falls to the default and gets ANSWER_FRAME unless it is listed here.
const char* frame_of(error_kind kind) {
    switch (kind) {
    case error_kind::load_failed:
    case error_kind::no_html_parser:
    case error_kind::no_record_reader:
        return LOAD_FRAME;
    case error_kind::bad_xpath:
        return QUERY_FRAME;
    default:
        return ANSWER_FRAME;
    }
}

}  // namespace

// For bad_xpath and the reason "x" this gives "**ERROR: BAD_XPATH:x**"; the space after the colon
// comes from ANSWER_FRAME alone.
std::string error_text(error_kind kind, std::string_view reason) {
    std::string text = frame_of(kind);
    text.append(reason);
    return text + FRAME_END;
}

void append_json_error(std::string& out, std::string_view reason) {
    out += JSON_ERROR_START;
    // The engine's reasons, and pugixml's, are ASCII.
    append_json_string(out, reason, true);
    out += JSON_ERROR_END;
}

std::string count_line(int count) {
    // The longest line, "**ERROR -2147483648", takes 19 characters and the NUL.
    char line[32];
    std::snprintf(line, sizeof line, count >= 0 ? "%d" : NEGATIVE_COUNT_FORMAT, count);
    return line;
}

std::string count_error_line(const char* reason) {
    return std::string(COUNT_FRAME) + reason;
}
