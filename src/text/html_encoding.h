// An HTML page's bytes in UTF-8, its encoding found as a browser finds it
// for a page that comes with no encoding from its transport: a byte-order
// mark; else a <meta charset> or <meta http-equiv="Content-Type"
// content="...charset=..."> in its first 1024 bytes; else UTF-8 when all of
// it is valid UTF-8; else windows-1252.
#ifndef ZELKIN_TEXT_HTML_ENCODING_H
#define ZELKIN_TEXT_HTML_ENCODING_H

#include "text/legacy_encoding.h"

#include <cstddef>
#include <string>

// How many of a page's first bytes are looked at for a <meta> that names
// its encoding.
constexpr size_t HTML_PRESCAN_BYTES = 1024;

// The encoding label that the page's <meta> elements name among its first
// `size` bytes (at most HTML_PRESCAN_BYTES of them are read), lower case and
// as written but for the blanks around it, found as HTML's "prescan" finds
// it: comments, other tags and their attributes are stepped over, a
// charset attribute counts, and a content attribute counts when the same
// element has http-equiv="content-type". `known` says whether a label names
// an encoding that can be read; a <meta> with an unknown one is passed by.
// Empty when there is none.
std::string html_prescan_label(const char* data, size_t size,
                               bool (*known)(const std::string& label));

// The page in `block` (a block from malloc of `size` + 1 bytes, the last a
// NUL, which it takes over: freed, or handed on as the result) in UTF-8,
// without a byte-order mark. windows-1252 (which HTML also reads for
// ISO-8859-1 and ASCII), UTF-16 after a byte-order mark and UTF-8 are read
// here, every byte meaning something (an ill-formed UTF-16 unit becomes
// U+FFFD, as ill-formed UTF-8 does in the parser); any other encoding is
// converted by the conversion that legacy XML gets, which refuses bytes
// that the encoding does not have. On any status but `converted` the block
// has been freed; `not_needed` never comes back.
conversion_status html_to_utf8(char* block, size_t size, converted_text& converted);

#endif
