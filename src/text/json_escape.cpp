#include "text/json_escape.h"

#include "text/utf8.h"

#include <cstdint>

namespace {

const char HEX[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
    const char escape[6] = {'\\', 'u', HEX[(unit >> 12) & 0xF], HEX[(unit >> 8) & 0xF],
                            HEX[(unit >> 4) & 0xF], HEX[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// A code point as one \u escape, or above U+FFFF as its surrogate pair.
void append_code_point_escape(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x10000) {
        append_u_escape(out, code_point);
        return;
    }
    const std::uint32_t offset = code_point - 0x10000;
    append_u_escape(out, 0xD800 + (offset >> 10));
    append_u_escape(out, 0xDC00 + (offset & 0x3FF));
}

// An ASCII byte that cannot stand as it is in a JSON string.
void append_ascii_escape(std::string& out, unsigned char byte) {
    switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: append_u_escape(out, byte); return;
    }
}

// Whether an ASCII byte is copied as it is.
bool stands_as_it_is(unsigned char byte, bool ascii) {
    return byte >= 0x20 && byte != '"' && byte != '\\' && (byte != 0x7F || !ascii);
}

// Whether the well-formed sequence of `length` bytes at `p` is U+2028 or
// U+2029, which JavaScript reads raw as line ends: E2 80 A8 and E2 80 A9.
bool is_javascript_line_end(const char* p, size_t length) {
    return length == 3 && static_cast<unsigned char>(p[0]) == 0xE2 &&
           static_cast<unsigned char>(p[1]) == 0x80 &&
           (static_cast<unsigned char>(p[2]) & 0xFE) == 0xA8;
}

}  // namespace

void append_json_string_replacing(std::string& out, std::string_view text, bool ascii) {
    if (append_json_string(out, text, ascii))
        return;
    std::string replaced;
    for (size_t at = 0; at < text.size();) {
        const utf8::character c = utf8::decode(text.data() + at, text.size() - at);
        if (c.well_formed)
            replaced.append(text.data() + at, c.length);
        else
            replaced += "\xEF\xBF\xBD";  // U+FFFD
        at += c.length;
    }
    append_json_string(out, replaced, ascii);
}

bool append_json_string(std::string& out, std::string_view text, bool ascii) {
    const size_t old_size = out.size();
    out += '"';
    const char* p = text.data();
    const char* const end = p + text.size();
    // What stands as it is, ASCII and well-formed UTF-8 alike, is copied in
    // runs that only an escape ends: text outside ASCII is mostly
    // characters that stand as they are, and a copy of each on its own
    // costs more than checking it.
    const char* run = p;
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            if (stands_as_it_is(byte, ascii)) {
                ++p;
                continue;
            }
            out.append(run, static_cast<size_t>(p - run));
            append_ascii_escape(out, byte);
            run = ++p;
            continue;
        }
        const size_t length = utf8::well_formed_length(p, static_cast<size_t>(end - p));
        if (length == 0) {
            out.resize(old_size);
            return false;
        }
        if (ascii || is_javascript_line_end(p, length)) {
            out.append(run, static_cast<size_t>(p - run));
            append_code_point_escape(out, utf8::decode(p, length).code_point);
            run = p + length;
        }
        p += length;
    }
    out.append(run, static_cast<size_t>(end - run));
    out += '"';
    return true;
}
