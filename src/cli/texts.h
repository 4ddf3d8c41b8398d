// The program's fixed texts, kept in one place so that each can be read
// against what the program must print.
#ifndef ZELKIN_CLI_TEXTS_H
#define ZELKIN_CLI_TEXTS_H

extern const char PROGRAM_NAME[];
extern const char PROGRAM_BANNER_NAME[];
extern const char PROGRAM_VERSION[];
extern const char BUILD_STAMP[];  // "Mmm dd yyyy hh:mm:ss", from the build

extern const char USAGE_FORMAT[];
extern const char HELP_SUMMARY[];
extern const char HELP_BODY[];
extern const char HELP_HINT_FORMAT[];

extern const char VERSION_BANNER_FORMAT[];  // banner name, version, build stamp
extern const char VERSION_AUTHOR[];
extern const char VERSION_RIGHTS[];
extern const char VERSION_DISCLAIMER[];
extern const char VERSION_INFO[];

extern const char EXAMPLES_TEXT[];

extern const char MISSING_QUERY[];
extern const char MISSING_INPUT[];
extern const char OUT_OF_MEMORY[];
// --var's usage errors; each format takes the option's argument.
extern const char VAR_NEEDS_EQUALS_FORMAT[];
extern const char VAR_BAD_NAME_FORMAT[];
// -N/--xmlns's usage errors, likewise.
extern const char XMLNS_NEEDS_EQUALS_FORMAT[];
extern const char XMLNS_BAD_PREFIX_FORMAT[];
extern const char XMLNS_PREFIX_RESERVED_FORMAT[];
extern const char XML_PREFIX_RESERVED_FORMAT[];
extern const char XMLNS_EMPTY_URI_FORMAT[];
// -p/--parse's usage error, likewise.
extern const char PARSE_FORMAT_FORMAT[];

// -b/--by-record's usage errors: with -p html; and a query that cannot be
// answered record by record, each format taking the token as written and
// its column.
extern const char BY_RECORD_HTML[];
extern const char BY_RECORD_QUERY_FORMAT[];
extern const char BY_RECORD_MATCH_QUERY_FORMAT[];
extern const char BY_RECORD_INSIDE_FORMAT[];
extern const char BY_RECORD_ORDER_FORMAT[];
extern const char TRACE_BY_RECORD[];

// The driver's other lines. The formats take a message, or strerror's text.
extern const char FATAL_ERROR_FORMAT[];
extern const char CANNOT_WRITE_STDOUT_FORMAT[];
extern const char CANNOT_READ_STDIN_FORMAT[];
// The trace of --verbose: its first five lines (input, query, action name,
// delimiter, flags), then a line for each option that changes more, only
// when it is given (-p html; the match query; each variable's name and
// value, and each namespace's prefix and URI, in command-line order; -z;
// -H), and its last line.
extern const char VERBOSE_TRACE_FORMAT[];
extern const char VERBOSE_TRACE_END[];
extern const char* const action_names[4];  // indexed by action code, for the trace
extern const char TRACE_PARSE_HTML[];
extern const char TRACE_PARSE_AUTO[];
extern const char TRACE_MATCH_FORMAT[];
extern const char TRACE_VAR_FORMAT[];
extern const char TRACE_XMLNS_FORMAT[];
extern const char TRACE_NULL[];
extern const char TRACE_WITH_FILENAME[];
extern const char TRACE_KEEP_SPACE[];
extern const char TRACE_JSON[];
extern const char TRACE_UNMATCHED_STATUS[];

// -j's usage errors: the options that frame records as JSON does.
extern const char JSON_WITH_DELIM[];
extern const char JSON_WITH_NULL[];
// What frames a JSON record under -H: the start before the name, the key
// after it ("answer", or "record" under -m), and the object's end.
extern const char JSON_FILE_START[];
extern const char JSON_ANSWER_KEY[];
extern const char JSON_RECORD_KEY[];
extern const char JSON_OBJECT_END[];

// What an error answer's explanation calls the queries, the mark of a cut
// line, and what comes before a conversion's byte offset.
extern const char QUERY_PLACE[];
extern const char MATCH_QUERY_PLACE[];
extern const char BYTE_OFFSET_PLACE[];
extern const char RECORD_PLACE[];  // before an error record's number
extern const char CUT_MARK[];

// The option scanner's complaints: a long option's, followed by the text
// after "--"; a short option's, formatted with the option's letter.
extern const char ILLEGAL_LONG_OPTION[];
extern const char AMBIGUOUS_LONG_OPTION[];
extern const char LONG_OPTION_NEEDS_ARGUMENT[];
extern const char LONG_OPTION_TAKES_NO_ARGUMENT[];
extern const char SHORT_OPTION_ERROR_FORMAT[];
extern const char ILLEGAL_SHORT_OPTION[];
extern const char SHORT_OPTION_NEEDS_ARGUMENT[];
extern const char LONE_DASH[];

#endif
