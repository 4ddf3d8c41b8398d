// Text as a JSON string (RFC 8259), for answers that programs read.
#ifndef ZELKIN_TEXT_JSON_ESCAPE_H
#define ZELKIN_TEXT_JSON_ESCAPE_H

#include <string>
#include <string_view>

// Appends `text` to `out` as a JSON string, its quotes included: '"' and
// '\' escaped, every control character below U+0020 as \b, \f, \n, \r, \t
// or \u00XX, and U+2028 and U+2029 as \u escapes, since JavaScript reads
// them raw as line ends. With `ascii`, every character from U+007F up is a
// \u escape too, a surrogate pair above U+FFFF, so that the string is pure
// ASCII. Returns false, `out` left as it was, when `text` is not
// well-formed UTF-8, which no JSON string can hold.
bool append_json_string(std::string& out, std::string_view text, bool ascii);

// append_json_string for text that may not be UTF-8, such as a file's
// name: each byte that begins or continues no well-formed sequence becomes
// U+FFFD.
void append_json_string_replacing(std::string& out, std::string_view text, bool ascii);

#endif
