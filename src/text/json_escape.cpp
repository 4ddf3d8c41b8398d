#include "text/json_escape.h"

#include "text/utf8.h"

#include <cstdint>
#include <cstring>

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

// Whether a byte needs a look: it is no ASCII that is copied as it is.
bool needs_a_look(unsigned char byte, bool ascii) {
    return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80 || (byte == 0x7F && ascii);
}

// Whether the well-formed sequence of `length` bytes at `p` is U+2028 or
// U+2029, which JavaScript reads raw as line ends: E2 80 A8 and E2 80 A9.
bool is_javascript_line_end(const char* p, size_t length) {
    return length == 3 && static_cast<unsigned char>(p[0]) == 0xE2 &&
           static_cast<unsigned char>(p[1]) == 0x80 &&
           (static_cast<unsigned char>(p[2]) & 0xFE) == 0xA8;
}

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;

// The bytes among the eight at `p` that need a look, each marked by its
// high bit. Each byte is compared with its high bit set, so that no borrow
// crosses into the next byte and every mark is exact: a byte whose low
// seven bits alone match is from 0x80 up, which is marked all the same.
template <bool Ascii>
std::uint64_t marks_at(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t raised = word | HIGH_BITS;
    // A high bit left here: from 0x20 up, no '"' and no '\'.
    std::uint64_t plain = (raised - EVERY_BYTE * 0x20) &
                          ((raised ^ (EVERY_BYTE * '"')) - EVERY_BYTE) &
                          ((raised ^ (EVERY_BYTE * '\\')) - EVERY_BYTE);
    if (Ascii)
        plain &= (raised ^ (EVERY_BYTE * 0x7F)) - EVERY_BYTE;
    return (word | ~plain) & HIGH_BITS;
}

// The index of the first byte that needs a look among the eight at `p`,
// whose `marks` are not zero.
template <bool Ascii>
unsigned first_marked(const char* p, std::uint64_t marks) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The first byte in memory is the word's lowest.
    (void)p;
    return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
#else
    (void)marks;
    unsigned index = 0;
    while (!needs_a_look(static_cast<unsigned char>(p[index]), Ascii))
        ++index;
    return index;
#endif
}

// The length of the character at `p`, a byte from 0x80 up, when it is
// copied as it is (well-formed, and neither U+2028 nor U+2029), else 0.
size_t passing_length(const char* p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p);
    // Two bytes, U+0080 to U+07FF, the most common, are checked first.
    if (lead - 0xC2u < 0x1Eu)
        return end - p >= 2 && utf8::is_continuation(static_cast<unsigned char>(p[1])) ? 2 : 0;
    const size_t length = utf8::well_formed_length(p, static_cast<size_t>(end - p));
    return is_javascript_line_end(p, length) ? 0 : length;
}

// The first byte from `p` on that needs more than a copy, or `end`: an
// ASCII byte that is escaped, a byte that begins no well-formed sequence,
// and the first byte of U+2028 or U+2029 or, under `Ascii`, of any
// character from U+007F up. Text is mostly runs of plain ASCII, passed
// over eight bytes at a time, with characters from U+0080 up among them,
// checked where the word stops and, when several follow one another, one
// after the other without a word read between them.
template <bool Ascii>
const char* next_to_escape(const char* p, const char* const end) {
    while (end - p >= 8) {
        const std::uint64_t marks = marks_at<Ascii>(p);
        if (marks == 0) {
            p += 8;
            continue;
        }
        p += first_marked<Ascii>(p, marks);
        if (Ascii)
            return p;
        while (static_cast<unsigned char>(*p) >= 0x80) {
            const size_t length = passing_length(p, end);
            if (length == 0)
                return p;
            p += length;
            if (p == end)
                return p;
        }
        if (needs_a_look(static_cast<unsigned char>(*p), false))
            return p;
    }
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (!needs_a_look(byte, Ascii)) {
            ++p;
            continue;
        }
        if (Ascii || byte < 0x80)
            return p;
        const size_t length = passing_length(p, end);
        if (length == 0)
            return p;
        p += length;
    }
    return p;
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
    // runs that only an escape ends.
    const char* run = p;
    while ((p = ascii ? next_to_escape<true>(p, end) : next_to_escape<false>(p, end)) < end) {
        out.append(run, static_cast<size_t>(p - run));
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            append_ascii_escape(out, byte);
            ++p;
        } else {
            const size_t length = utf8::well_formed_length(p, static_cast<size_t>(end - p));
            if (length == 0) {
                out.resize(old_size);
                return false;
            }
            append_code_point_escape(out, utf8::decode(p, length).code_point);
            p += length;
        }
        run = p;
    }
    out.append(run, static_cast<size_t>(end - run));
    out += '"';
    return true;
}
