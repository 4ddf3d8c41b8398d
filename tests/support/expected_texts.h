// Every fixed text the tests expect from the program, written once: the
// error texts that stand in place of a result, the count's error lines and
// the messages on standard error. Compared whole, byte for byte.
#ifndef ZELKIN_TESTS_EXPECTED_TEXTS_H
#define ZELKIN_TESTS_EXPECTED_TEXTS_H

#include <string>

// Loading: "**ERROR:" + pugixml's description of the parse status + "**".
inline const std::string NOT_FOUND = "**ERROR:File was not found**";  // 28 bytes
inline const std::string NO_ELEMENT = "**ERROR:No document element found**";
inline const std::string MISMATCH = "**ERROR:Start-end tags mismatch**";
inline const std::string BAD_TAG = "**ERROR:Could not determine tag type**";
inline const std::string BAD_START_TAG = "**ERROR:Error parsing start element tag**";
inline const std::string BAD_ATTRIBUTE = "**ERROR:Error parsing element attribute**";
inline const std::string IO_ERROR = "**ERROR:Error reading from file/stream**";
// A character reference to NUL, a surrogate or a code point above U+10FFFF.
inline const std::string BAD_CHAR_REFERENCE = "**ERROR:Invalid character reference**";
// Loading a document converted from the encoding that its declaration names.
inline const std::string INVALID_IN_DECLARED_ENCODING =
    "**ERROR:Invalid byte sequence for the document's declared encoding**";
inline const std::string CONVERTED_TOO_LARGE =
    "**ERROR:Document too large once converted to UTF-8 (2 GiB or more)**";

// The query: "**ERROR: BAD_XPATH:" + pugixml's message + "**".
inline const std::string NOT_NODE_SET =
    "**ERROR: BAD_XPATH:Expression does not evaluate to node set**";
inline const std::string NO_VARIABLES =  // 67 bytes
    "**ERROR: BAD_XPATH:Unknown variable: variable set is not provided**";
inline const std::string BAD_NODE_TEST = "**ERROR: BAD_XPATH:Unrecognized node test**";
inline const std::string BAD_FUNCTION =
    "**ERROR: BAD_XPATH:Unrecognized function or wrong parameter count**";
inline const std::string INCORRECT_QUERY = "**ERROR: BAD_XPATH:Incorrect query**";
inline const std::string UNION_OF_NON_NODE_SETS =
    "**ERROR: BAD_XPATH:Union operator has to be applied to node sets**";
inline const std::string TOO_DEEP = "**ERROR: BAD_XPATH:Exceeded maximum allowed query depth**";

// The result itself.
inline const std::string MALFORMED_UTF8 =  // 53 bytes
    "**ERROR: Malformed or illegal UTF-8 sequence in XML**";
inline const std::string RESULT_TOO_LARGE = "**ERROR: Result too large (2 GiB or more)**";

// The count's error lines, line feed included, as --count prints them.
inline const std::string COUNT_BAD_QUERY = "**ERROR: Invalid XPath query\n";
inline const std::string COUNT_LOAD_ERROR = "**ERROR: File cannot be opened or is invalid XML\n";

// Under -j, an error answer or value: its reason in an object.
inline const std::string MISMATCH_JSON = "{\"error\": \"Start-end tags mismatch\"}";
inline const std::string MALFORMED_JSON =
    "{\"error\": \"Malformed or illegal UTF-8 sequence in XML\"}";
inline const std::string NO_COUNT_JSON =
    "{\"error\": \"The count is not a whole number from 0 to 2147483647\"}";

// Standard error.
inline const std::string HELP_HINT = "Try `zelkin --help' for more information.\n";
inline const std::string MISSING_QUERY = "Usage error: Must specify an XPath query.\n";
inline const std::string MISSING_INPUT =
    "Usage error: Must specify an input file or use --stdin option.\n";
inline const std::string INPUT_CHANGED =
    "FATAL ERROR: The input changed while it was being queried.\n";

#endif
