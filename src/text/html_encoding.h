// An HTML page's bytes in UTF-8, its encoding found as a browser finds it
// for a page that comes with no encoding from its transport: a byte-order
// mark; else UTF-16 when the page starts "<?x" in it; else a <meta charset>
// or <meta http-equiv="Content-Type" content="...charset=..."> in its first
// 1024 bytes; else the encoding that an XML declaration names; else UTF-8
// when all of it is valid UTF-8; else windows-1252. Only a byte-order mark
// and UTF-16 are certain: a <meta> that the page's tree holds may still
// name another encoding, which the loader then reads the page in again.
#ifndef ZELKIN_TEXT_HTML_ENCODING_H
#define ZELKIN_TEXT_HTML_ENCODING_H

#include "text/legacy_encoding.h"
#include "text/web_encoding.h"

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

// The encoding that HTML reads a page in when one of its <meta> elements
// names `label`: UTF-16 is read as UTF-8 there, and x-user-defined as
// windows-1252. False when the label names no encoding.
bool html_meta_encoding(const std::string& label, web_encoding& encoding);

// The label in a <meta> content attribute's value ("text/html;
// charset=utf-8"), or empty.
std::string meta_content_label(const std::string& content);

// How a page is read: in which encoding, whether that is certain, and how
// many bytes of byte-order mark its text starts after.
struct page_reading {
    web_encoding encoding = web_encoding::utf_8;
    bool certain = false;
    size_t skip = 0;
};

// How the `size` bytes of a page at `data` are read, as found before it is
// parsed.
page_reading sniff_page(const char* data, size_t size);

// The page's text read as `reading` says: `not_needed` when its bytes after
// the byte-order mark are well-formed UTF-8 already, to be parsed as they
// stand; else decoded into `converted` (decoding never fails: a byte that
// the encoding lacks is U+FFFD), or too_large or out_of_memory.
conversion_status page_text(const char* data, size_t size, const page_reading& reading,
                            converted_text& converted);

// The page in `block` (a block from malloc of `size` + 1 bytes, the last a
// NUL, which it takes over: freed, or handed on as the result) in UTF-8,
// without a byte-order mark, read as sniff_page finds it (no <meta> of the
// page's tree looked at). `converted`, too_large or out_of_memory; on any
// status but `converted` the block has been freed.
conversion_status html_to_utf8(char* block, size_t size, converted_text& converted);

#endif
