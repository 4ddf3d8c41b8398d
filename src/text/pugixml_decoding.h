// The UTF-8 text that pugixml makes, before parsing, of a document in an
// encoding that it decodes itself (UTF-16 or UTF-32 in either byte order,
// and Latin-1), byte for byte as pugixml makes it: an unpaired surrogate
// gives nothing, an incomplete last code unit is dropped, a code point is
// written in one to four bytes whatever its value, and a byte order mark is
// kept. Error explanations need it whole, so that pugixml's offsets apply;
// reading by record needs it a block at a time, so that a document of any
// size streams.
#ifndef ZELKIN_TEXT_PUGIXML_DECODING_H
#define ZELKIN_TEXT_PUGIXML_DECODING_H

#include <pugixml.hpp>

#include <cstddef>
#include <string>

// Appends to `out` the UTF-8 of the leading bytes of `bytes` that make
// whole characters and returns how many it used: a code unit cut short, or
// a lead surrogate whose trail may come next, waits for the next block. With
// `last` it uses them all, dropping what pugixml drops at the end. Bytes in
// any other encoding are appended as they are.
size_t append_as_pugixml_decodes(const char* bytes, size_t size, pugi::xml_encoding encoding,
                                 bool last, std::string& out);

// The whole document's UTF-8.
std::string utf8_as_pugixml_converts(const char* bytes, size_t size, pugi::xml_encoding encoding);

#endif
