#include "text/asciify.h"

#include "text/utf8.h"

#include <cstdint>

namespace {

const char MALFORMED_TEXT[] = "**ERROR: Malformed or illegal UTF-8 sequence in XML**";

// Hex digits of a character reference's code point (no leading zeros).
int hex_digit_count(std::uint32_t code_point) {
    int count = 1;
    while (code_point >>= 4) ++count;
    return count;
}

void append_reference(std::string& out, std::uint32_t code_point) {
    static const char HEX[] = "0123456789ABCDEF";
    out += "&#x";
    for (int shift = 4 * (hex_digit_count(code_point) - 1); shift >= 0; shift -= 4)
        out += HEX[(code_point >> shift) & 0xF];
    out += ';';
}

// Walks `text` one character at a time, calling on_ascii(byte) for a byte
// below 0x7F and on_reference(code point) for every other character. Stops
// at a NUL, at the first byte that is no well-formed character, or when a
// callback returns false. Returns false when the text is not well-formed
// UTF-8 up to where it stopped (a sequence cut short by the end or the NUL
// counts as ill-formed).
template <class OnAscii, class OnReference>
bool walk_utf8(std::string_view text, OnAscii on_ascii, OnReference on_reference) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        // A NUL ends the text: result texts never hold one, and copying it
        // would put a byte outside 01..7E into the output, which every
        // caller reads as a NUL-terminated string.
        if (*p == '\0')
            break;
        if (static_cast<unsigned char>(*p) < 0x7F) {
            if (!on_ascii(*p))
                return true;
            ++p;
            continue;
        }
        // The NUL that may follow stops a sequence as any other ASCII byte
        // does.
        const utf8::character character = utf8::decode(p, static_cast<size_t>(end - p));
        if (!character.well_formed)
            return false;  // nothing from the first ill-formed byte on is written
        if (!on_reference(character.code_point))
            return true;
        p += character.length;
    }
    return true;
}

}  // namespace

std::string asciify_utf8(std::string_view text, bool& error) {
    std::string out;
    out.reserve(text.size());
    const bool well_formed = walk_utf8(
        text, [&out](char ascii) { out += ascii; return true; },
        [&out](std::uint32_t code_point) { append_reference(out, code_point); return true; });
    if (!well_formed) {
        out += MALFORMED_TEXT;
        error = true;
    }
    return out;
}

bool asciified_size_exceeds(std::string_view text, size_t limit) {
    constexpr size_t MALFORMED_SIZE = sizeof MALFORMED_TEXT - 1;
    // No byte grows by more than six ("&#x7F;" for DEL), so most texts are
    // cleared without a walk.
    constexpr size_t MOST_PER_BYTE = 6;
    if (limit >= MALFORMED_SIZE && text.size() <= (limit - MALFORMED_SIZE) / MOST_PER_BYTE)
        return false;
    size_t size = 0;
    const bool well_formed = walk_utf8(
        text, [&](char) { return ++size <= limit; },
        [&](std::uint32_t code_point) {
            size += 4 + static_cast<size_t>(hex_digit_count(code_point));  // "&#x" ";"
            return size <= limit;
        });
    if (size > limit)
        return true;
    return !well_formed && size + MALFORMED_SIZE > limit;
}
