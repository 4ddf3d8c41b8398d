/*
 * Defines the character arrays that the driver and the option scanner print: help and version
 * texts, usage errors, fatal errors, the verbose trace, the JSON frame and the scanner's
 * complaints. The include is needed for more than checking: a const array has internal linkage
 * unless an extern declaration comes first, so a text missing from the header would not link
 * elsewhere. Names ending in _FORMAT hold printf conversions, whose number, order and types the
 * printing call must match; the other texts hold none. Some texts carry their line feed and some
 * leave it to the caller, so adding or dropping one changes the output's lines.
 */
#include "cli/texts.h"

const char PROGRAM_NAME[] = "zelkin";
const char PROGRAM_BANNER_NAME[] = "zelkin (Quorrel)";
const char PROGRAM_VERSION[] = "1.0.0";
// __DATE__ pads a day below 10 with a blank, as the banner wants.
const char BUILD_STAMP[] = __DATE__ " " __TIME__;

const char USAGE_FORMAT[] = "Usage: %s {[-g]|-f|-c} [OPTION]... QUERY [INFILE]\n";
// Carries no line feed, while HELP_BODY brings all of its own.
const char HELP_SUMMARY[] = "Perform XPath 1.0 queries on an XML document.";

// -q, --query and --verbose are left out on purpose.
const char HELP_BODY[] =
    "  -g, --get-text      get text for first matching node [default]\n"
    "  -f, --full-query    execute full XPath 1.0 query\n"
    "  -c, --count         return the integer value of `count(query)`\n"
    "OPTIONS:\n"
    "  -@, --stdin         read input from stdin [default=INFILE]\n"
    "  -i, --input=INFILE  optional way to specify INFILE\n"
    "  -a, --asciify       output non-ASCII chars as XML character references\n"
    "  -r, --raw           output nodeset in raw format [default=prettify]\n"
    "  -t, --trim          trim leading/trailing whitespace\n"
    "                       (and collapse whitespace for an attribute value)\n"
    "  -d, --delim=DELIM   enclose output in delimiter(s), eg ' or []\n"
    "  -v, --version       print program version and exit\n"
    "  -h, --help          print this help and exit\n"
    "  -E, --examples      print examples and exit\n"
    "INFILE must be specified unless `--stdin` option is used.\n"
    "Exit status is 0 on success or 1 if error.\n"
    "\n"
    "For examples type `zelkin --examples`\n"
    "\n";

const char HELP_HINT_FORMAT[] = "Try `%s --help' for more information.\n";

// The "v" and the parentheses stand here, so PROGRAM_VERSION stays a bare number: 1.0.0 prints as
// "v1.0.0".
const char VERSION_BANNER_FORMAT[] = "%s v%s (%s)\n";
const char VERSION_AUTHOR[] =
    "Written by the zelkin developers; report bugs on the project's issue tracker.";
const char VERSION_RIGHTS[] = "Copyright (C) 2026 the zelkin developers.";
const char VERSION_DISCLAIMER[] = "\n";  // two empty lines
// The manual page is the product's page wherever zelkin is installed.
const char VERSION_INFO[] = "More info at <man:zelkin(1)>.";

// The sample outputs are typed by hand, so a change in how answers print must be repeated here.
// The first query matches two elements but shows only "hello", because get-text takes the first
// match; the last one gives the XML itself in place of INFILE.
const char EXAMPLES_TEXT[] =
    "Examples:\n"
    "# Input file: 'hello.xml'\n"
    "+-------------------------------------------+\n"
    "| <a><b foo='baz'>hello</b><b>world</b></a> |\n"
    "+-------------------------------------------+\n"
    "> zelkin //b hello.xml\n"
    "hello\n"
    "> zelkin --full-query //b hello.xml\n"
    "<b foo=\"baz\">hello</b>\n"
    "<b>world</b>\n"
    "> zelkin //b[2] hello.xml\n"
    "world\n"
    "> zelkin //b/@foo hello.xml\n"
    "baz\n"
    "> zelkin --full-query //b/@foo hello.xml\n"
    "foo=\"baz\"\n"
    "> zelkin /a hello.xml\n"
    "<b foo=\"baz\">hello</b>\n"
    "<b>world</b>\n"
    "> zelkin --raw --full-query /a hello.xml\n"
    "<a><b foo=\"baz\">hello</b><b>world</b></a>\n"
    "# XML data in command line:\n"
    "> zelkin //b \"<a><b foo='baz'>hello</b><b>world</b></a>\"\n"
    "hello\n"
    "\n"
    "More info at man:zelkin(1)\n";

const char MISSING_QUERY[] = "Usage error: Must specify an XPath query.\n";
const char MISSING_INPUT[] = "Usage error: Must specify an input file or use --stdin option.\n";
// Without prefix or line feed, so it fits the %s of FATAL_ERROR_FORMAT: "FATAL ERROR: Out of
// memory."
const char OUT_OF_MEMORY[] = "Out of memory.";
const char VAR_NEEDS_EQUALS_FORMAT[] = "Usage error: --var needs NAME=VALUE, not '%s'.\n";
// Takes the whole argument, not just the name: for 1a=b it quotes '1a=b', where 1a fails because a
// name cannot begin with a digit.
const char VAR_BAD_NAME_FORMAT[] =
    "Usage error: --var '%s': the name before '=' is not an XPath variable name.\n";
const char XMLNS_NEEDS_EQUALS_FORMAT[] = "Usage error: --xmlns needs PREFIX=URI, not '%s'.\n";
const char XMLNS_BAD_PREFIX_FORMAT[] =
    "Usage error: --xmlns '%s': the prefix before '=' is not a name without a colon.\n";
const char XMLNS_PREFIX_RESERVED_FORMAT[] =
    "Usage error: --xmlns '%s': the prefix xmlns is reserved and cannot be bound.\n";
const char XML_PREFIX_RESERVED_FORMAT[] =
    "Usage error: --xmlns '%s': the prefix xml stands for "
    "http://www.w3.org/XML/1998/namespace alone.\n";
// Namespaces in XML 1.0 lets only the default namespace be empty, never a prefix.
const char XMLNS_EMPTY_URI_FORMAT[] = "Usage error: --xmlns '%s': the URI after '=' is empty.\n";
const char PARSE_FORMAT_FORMAT[] = "Usage error: --parse needs xml, html or auto, not '%s'.\n";

const char BY_RECORD_HTML[] =
    "Usage error: --by-record reads XML only: an HTML page is parsed whole.\n";
// The column is printed with %zu, so it must be passed as a size_t; an int there is undefined
// behaviour. The token comes first: ".." and 5 end the line with "'..' at column 5."
const char BY_RECORD_QUERY_FORMAT[] =
    "Usage error: --by-record needs a query that only goes down: '%s' at column %zu.\n";
const char BY_RECORD_MATCH_QUERY_FORMAT[] =
    "Usage error: --by-record needs a match query that only goes down: '%s' at column %zu.\n";
const char BY_RECORD_INSIDE_FORMAT[] =
    "Usage error: --by-record needs a query that stays inside each record: '%s' at column "
    "%zu.\n";
const char BY_RECORD_ORDER_FORMAT[] =
    "Usage error: --by-record prints a node set only where it comes in document order: "
    "'%s' at column %zu.\n";
const char TRACE_BY_RECORD[] = "BY-RECORD=1\n";

// The message brings its own full stop, unlike in the two formats below, which add one after the
// reason.
const char FATAL_ERROR_FORMAT[] = "FATAL ERROR: %s\n";
const char CANNOT_WRITE_STDOUT_FORMAT[] = "FATAL ERROR: Cannot write to standard output: %s.\n";
const char CANNOT_READ_STDIN_FORMAT[] = "FATAL ERROR: Cannot read standard input: %s.\n";
// FLAGS in lower-case hexadecimal with 0x, except 0, which prints bare.
const char VERBOSE_TRACE_FORMAT[] =
    "INFILE=%s\n"
    "QUERY=%s\n"
    "ACTION=%s\n"
    "DELIM=%s\n"
    "FLAGS=%#x\n";
const char VERBOSE_TRACE_END[] = "OUTPUT:\n";
// The order is the action codes' order. With fewer than four names the rest would silently be
// null, and the trace would hand that to %s.
const char* const action_names[4] = {"get-text", "full-query", "count", "list"};
const char TRACE_PARSE_HTML[] = "PARSE=html\n";
const char TRACE_PARSE_AUTO[] = "PARSE=auto\n";
const char TRACE_MATCH_FORMAT[] = "MATCH=%s\n";
// A variable name cannot hold '=', so the name ends at the first one after "VAR=", even when the
// value holds more: VAR=a=b=c is a with the value b=c.
const char TRACE_VAR_FORMAT[] = "VAR=%s=%s\n";
const char TRACE_XMLNS_FORMAT[] = "XMLNS=%s=%s\n";
const char TRACE_NULL[] = "NULL=1\n";
const char TRACE_WITH_FILENAME[] = "WITH-FILENAME=1\n";
const char TRACE_KEEP_SPACE[] = "KEEP-SPACE=1\n";
const char TRACE_JSON[] = "JSON=1\n";
const char TRACE_UNMATCHED_STATUS[] = "UNMATCHED-STATUS=1\n";

const char JSON_WITH_DELIM[] =
    "Usage error: --delim cannot be used with --json, which frames its own values.\n";
const char JSON_WITH_NULL[] =
    "Usage error: --null cannot be used with --json, which ends each value with a line feed.\n";
// The pieces hold no quotes for the values, so name and record must arrive as complete JSON:
// "a.xml" and "hello" give {"file": "a.xml", "answer": "hello"}.
const char JSON_FILE_START[] = "{\"file\": ";
const char JSON_ANSWER_KEY[] = ", \"answer\": ";
const char JSON_RECORD_KEY[] = ", \"record\": ";
// No line feed here: print_answer and end_record write it as a separate byte.
const char JSON_OBJECT_END[] = "}";

const char QUERY_PLACE[] = "query";
const char MATCH_QUERY_PLACE[] = "match query";
// Continues a place already written, hence the comma in front; the blank at the end lets the
// number follow directly.
const char BYTE_OFFSET_PLACE[] = ", byte offset ";
const char RECORD_PLACE[] = "record ";
const char CUT_MARK[] = "...";

// Ends in the dashes, so the option's text follows without a blank: "illegal long option --foo".
const char ILLEGAL_LONG_OPTION[] = "illegal long option --";
const char AMBIGUOUS_LONG_OPTION[] = "ambiguous long option --";
const char LONG_OPTION_NEEDS_ARGUMENT[] = "this long option needs an argument --";
const char LONG_OPTION_TAKES_NO_ARGUMENT[] = "this long option does not take an argument --";
// The %s takes one of the two texts below and %c the letter, giving "illegal option '-x'" with its
// line feed.
const char SHORT_OPTION_ERROR_FORMAT[] = "%s '-%c'\n";
const char ILLEGAL_SHORT_OPTION[] = "illegal option";
const char SHORT_OPTION_NEEDS_ARGUMENT[] = "option requires an argument";
// A lone "-", reported in the long options' form.
const char LONE_DASH[] = "illegal option '-'";
