// The words of an error answer's explanation, which --verbose prints on
// standard error after the answer: where, then why, in the form that grep,
// gcc and xmllint users read, and under a place in a text that text's line
// with a caret under the column.
#ifndef ZELKIN_CLI_EXPLAIN_H
#define ZELKIN_CLI_EXPLAIN_H

#include "zelkin.h"

#include <string>

// The lines that explain `why` for the input called `name` (its path as
// given, "(standard input)" or "(argument)"), each ended by a line feed:
//   zelkin: NAME:LINE:COLUMN: REASON     a document, then its line and caret
//   zelkin: query:COLUMN: REASON         the query, then it and the caret
//   zelkin: match query:COLUMN: REASON   the match query, likewise
//   zelkin: NAME: ENCODING, byte offset N: REASON   a conversion
//   zelkin: NAME: REASON                 a file, or the answer itself
// A cut excerpt is marked "..." where it was cut.
std::string explanation_text(const error_explanation& why, const char* name);

// The line that explains the error record `record` (from 1) among the
// records answered for the input called `name` (a value that is not UTF-8
// under -a, a match's count that is no count), for `reason`:
//   zelkin: NAME: record N: REASON
std::string record_explanation_text(size_t record, const char* reason, const char* name);

// The line that puts a caret under the `column`-th character (from 1) of
// the UTF-8 `excerpt` as a terminal shows it: a tab for each tab before it,
// so that it lands where the excerpt's own tabs do, no blank for a
// combining mark or a zero-width character, two for a wide character of
// the East Asian scripts or an emoji, one for any other; `indent` blanks
// come first.
std::string caret_line(const std::string& excerpt, size_t column, size_t indent);

#endif
