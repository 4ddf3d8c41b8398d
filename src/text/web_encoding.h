// The encodings that browsers decode web pages with, decoded as they decode
// them: every byte sequence means something (a character, or U+FFFD where
// the encoding has none), so that decoding never fails. The tables are the
// Encoding standard's indexes (encoding_tables.h).
#ifndef ZELKIN_TEXT_WEB_ENCODING_H
#define ZELKIN_TEXT_WEB_ENCODING_H

#include "text/encoding_tables.h"
#include "text/legacy_encoding.h"

#include <cstddef>
#include <string>

// The encoding that `label` names, compared without case and without the
// ASCII whitespace around it; false when it names none.
bool web_encoding_for_label(const std::string& label, web_encoding& encoding);

// The `size` bytes at `data` decoded as `encoding`, in UTF-8, into a new
// block from malloc of `converted.size` + 1 bytes whose last is a NUL. A
// byte-order mark is decoded as any other character. UTF-8 is decoded as
// browsers decode it too: each maximal ill-formed part is one U+FFFD.
// `converted`, too_large or out_of_memory.
conversion_status decode_web(web_encoding encoding, const char* data, size_t size,
                             converted_text& converted);

#endif
