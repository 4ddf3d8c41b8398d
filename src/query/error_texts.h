// Every text that the engine gives for an error, in one place, as the
// command line keeps its own in src/cli/texts.cpp: the reasons, which an
// error carries as data from where it happens to where it is printed, and
// the frames that make them an answer's error text.
#ifndef ZELKIN_QUERY_ERROR_TEXTS_H
#define ZELKIN_QUERY_ERROR_TEXTS_H

#include "zelkin.h"

#include <cstddef>
#include <string>
#include <string_view>

// Reasons of the answer itself.
extern const char MALFORMED_UTF8_REASON[];
extern const char RESULT_TOO_LARGE_REASON[];
extern const char NO_COUNT_REASON[];

// Reasons of a load that failed before pugixml parsed anything; pugixml's
// own descriptions give the rest.
extern const char NO_HTML_PARSER_REASON[];
extern const char NO_RECORD_READER_REASON[];
extern const char PAGE_TOO_LARGE_REASON[];
extern const char INVALID_BYTES_REASON[];
extern const char CONVERTED_TOO_LARGE_REASON[];
extern const char CONVERSION_OUT_OF_MEMORY_REASON[];

// Why a file could not be read where no errno says it.
extern const char NOT_A_DOCUMENT_FILE_REASON[];
extern const char FILE_SHRANK_REASON[];

// The reasons of a count's error lines, which are framed as no other.
extern const char COUNT_LOAD_FAILED_REASON[];
extern const char COUNT_QUERY_FAILED_REASON[];

// What an escaped value that is not UTF-8 ends with, framed, and its length.
extern const char MALFORMED_UTF8_TEXT[];
extern const size_t MALFORMED_UTF8_TEXT_SIZE;

// The error text of an answer that is an error of `kind` for `reason`, as
// it is printed: "**ERROR:" and the reason of a load, "**ERROR: BAD_XPATH:"
// and pugixml's message of a query, "**ERROR: " and the reason of the
// answer itself, each closed by "**".
std::string error_text(error_kind kind, std::string_view reason);

// JSON's null: get-text's answer when nothing is selected, and a number
// that is NaN or infinite.
extern const char JSON_NULL[];

// Appends the JSON answer of an error for `reason`: {"error": REASON}.
void append_json_error(std::string& out, std::string_view reason);

// A count's line: the number, or "**ERROR " and the number when it is
// negative.
std::string count_line(int count);
// The line of a count that failed for `reason` (COUNT_LOAD_FAILED_REASON,
// COUNT_QUERY_FAILED_REASON): "**ERROR: " and the reason, with no closing
// frame.
std::string count_error_line(const char* reason);

#endif
