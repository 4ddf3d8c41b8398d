// Places in a text as a person reads it: the line that a byte offset falls
// on, its column in characters and the line around it, cut to a window when
// it is long. Used only to explain an error, so none of it runs on an
// answer's own road.
#ifndef ZELKIN_TEXT_TEXT_PLACE_H
#define ZELKIN_TEXT_TEXT_PLACE_H

#include "zelkin.h"

#include <cstddef>
#include <string>
#include <string_view>

// A line of at most this many characters is shown whole; a longer one is
// cut to a window of this many around the column, half of them before it.
constexpr size_t LONGEST_EXCERPT = 200;

// Sets `where`'s line, column and excerpt for the byte at `offset` of the
// UTF-8 `text` of `size` bytes (an offset at or past the end stands for the
// end). A line ends at LF, CR LF or a lone CR; the LF of a CR LF belongs to
// the line it ends. A character is one as text/utf8.h says (a well-formed
// sequence, or a byte alone), as the string functions count them, so an
// offset inside a character is that character's column. A byte order mark at the start is
// no character. Reads the text before the offset once, and no more than a few
// windows' worth after it, however long the line.
void place_in_document(const char* text, size_t size, size_t offset, error_explanation& where);

// Sets `where`'s column and excerpt for the byte at `offset` of `query`:
// the column counts characters from the query's start, line ends included,
// and the excerpt shows the query's line ends as blanks, so that the caret
// stays under the column.
void place_in_query(std::string_view query, size_t offset, error_explanation& where);

#endif
