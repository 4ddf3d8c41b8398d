// UTF-8 to pure ASCII with hexadecimal character references.
#ifndef ZELKIN_TEXT_ASCIIFY_H
#define ZELKIN_TEXT_ASCIIFY_H

#include <cstddef>
#include <string>
#include <string_view>

// The text with every character from U+007F up written as "&#xHEX;" (upper
// case, no leading zeros) and every other byte copied. At the first byte
// that is not well-formed UTF-8 (stray continuation byte, overlong form,
// surrogate, above U+10FFFF, never-valid byte) or a sequence cut short by the
// end, output stops, the malformed-UTF-8 error text is appended and `error`
// is set. A NUL byte ends the text. `error` is never cleared.
std::string asciify_utf8(std::string_view text, bool& error);

// Whether asciify_utf8 would make `text` longer than `limit` bytes, error
// text included; found without building the escaped text, which can be six
// times the size of `text`.
bool asciified_size_exceeds(std::string_view text, size_t limit);

#endif
