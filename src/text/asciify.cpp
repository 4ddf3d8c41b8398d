#include "text/asciify.h"

#include "query/error_texts.h"

#include <cstdint>

namespace {

// Byte classes: the role a byte can play in well-formed UTF-8.
enum byte_class : std::uint8_t {
    C_ASCII,     // 00..7F
    C_LEAD2,     // C2..DF
    C_E0,        // E0: second byte A0..BF
    C_LEAD3,     // E1..EC, EE..EF
    C_ED,        // ED: second byte 80..9F (no surrogates)
    C_F0,        // F0: second byte 90..BF
    C_LEAD4,     // F1..F3
    C_F4,        // F4: second byte 80..8F (nothing above U+10FFFF)
    C_CONT_8,    // 80..8F
    C_CONT_9,    // 90..9F
    C_CONT_AB,   // A0..BF
    C_INVALID,   // C0, C1, F5..FF: never valid
    CLASS_COUNT
};

enum decoder_state : std::uint8_t {
    S_ACCEPT,   // between characters
    S_REJECT,   // ill-formed input seen; never left
    S_NEED1,    // one continuation byte due
    S_NEED2,
    S_NEED3,
    S_AFTER_E0,
    S_AFTER_ED,
    S_AFTER_F0,
    S_AFTER_F4,
    STATE_COUNT
};

constexpr byte_class class_of_byte(unsigned b) {
    if (b < 0x80) return C_ASCII;
    if (b < 0x90) return C_CONT_8;
    if (b < 0xA0) return C_CONT_9;
    if (b < 0xC0) return C_CONT_AB;
    if (b < 0xC2) return C_INVALID;
    if (b < 0xE0) return C_LEAD2;
    if (b == 0xE0) return C_E0;
    if (b == 0xED) return C_ED;
    if (b < 0xF0) return C_LEAD3;
    if (b == 0xF0) return C_F0;
    if (b < 0xF4) return C_LEAD4;
    if (b == 0xF4) return C_F4;
    return C_INVALID;
}

struct byte_class_table {
    std::uint8_t of[256];
    constexpr byte_class_table() : of() {
        for (unsigned b = 0; b < 256; ++b) of[b] = class_of_byte(b);
    }
};
constexpr byte_class_table BYTE_CLASSES;

constexpr std::uint8_t R = S_REJECT;
// Next state by current state and byte class. Columns follow byte_class.
constexpr std::uint8_t TRANSITIONS[STATE_COUNT][CLASS_COUNT] = {
    //            ASCII     LEAD2    E0          LEAD3    ED          F0          LEAD4    F4          80-8F    90-9F    A0-BF    INVALID
    /*ACCEPT*/   {S_ACCEPT, S_NEED1, S_AFTER_E0, S_NEED2, S_AFTER_ED, S_AFTER_F0, S_NEED3, S_AFTER_F4, R,       R,       R,       R},
    /*REJECT*/   {R,        R,       R,          R,       R,          R,          R,       R,          R,       R,       R,       R},
    /*NEED1*/    {R,        R,       R,          R,       R,          R,          R,       R,          S_ACCEPT, S_ACCEPT, S_ACCEPT, R},
    /*NEED2*/    {R,        R,       R,          R,       R,          R,          R,       R,          S_NEED1, S_NEED1, S_NEED1, R},
    /*NEED3*/    {R,        R,       R,          R,       R,          R,          R,       R,          S_NEED2, S_NEED2, S_NEED2, R},
    /*AFTER_E0*/ {R,        R,       R,          R,       R,          R,          R,       R,          R,       R,       S_NEED1, R},
    /*AFTER_ED*/ {R,        R,       R,          R,       R,          R,          R,       R,          S_NEED1, S_NEED1, R,       R},
    /*AFTER_F0*/ {R,        R,       R,          R,       R,          R,          R,       R,          R,       S_NEED2, S_NEED2, R},
    /*AFTER_F4*/ {R,        R,       R,          R,       R,          R,          R,       R,          S_NEED2, R,       R,       R},
};

// Payload bits of a lead byte, by class (continuation bytes always give 6).
constexpr std::uint8_t LEAD_PAYLOAD[CLASS_COUNT] = {
    0x7F, 0x1F, 0x0F, 0x0F, 0x0F, 0x07, 0x07, 0x07, 0x3F, 0x3F, 0x3F, 0x00};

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
// at a NUL, at the first ill-formed byte, or when a callback returns false.
// Returns false when the text is not well-formed UTF-8 up to where it
// stopped (a sequence cut short by the end or the NUL counts as ill-formed).
template <class OnAscii, class OnReference>
bool walk_utf8(std::string_view text, OnAscii on_ascii, OnReference on_reference) {
    std::uint8_t state = S_ACCEPT;
    std::uint32_t code_point = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A NUL ends the text: result texts never hold one, and copying it
        // would put a byte outside 01..7E into the output, which every
        // caller reads as a NUL-terminated string.
        if (byte == 0)
            break;
        const std::uint8_t cls = BYTE_CLASSES.of[byte];
        code_point = (state == S_ACCEPT) ? (byte & LEAD_PAYLOAD[cls])
                                         : ((code_point << 6) | (byte & 0x3Fu));
        state = TRANSITIONS[state][cls];
        if (state == S_ACCEPT) {
            const bool go_on = code_point < 0x7F ? on_ascii(static_cast<char>(byte))
                                                 : on_reference(code_point);
            if (!go_on)
                return true;
        } else if (state == S_REJECT) {
            break;  // nothing after the first ill-formed byte is written
        }
    }
    return state == S_ACCEPT;
}

}  // namespace

std::string asciify_utf8(std::string_view text, bool& error) {
    std::string out;
    out.reserve(text.size());
    const bool well_formed = walk_utf8(
        text, [&out](char ascii) { out += ascii; return true; },
        [&out](std::uint32_t code_point) { append_reference(out, code_point); return true; });
    if (!well_formed) {
        out += MALFORMED_UTF8_TEXT;
        error = true;
    }
    return out;
}

bool asciified_size_exceeds(std::string_view text, size_t limit) {
    const size_t MALFORMED_SIZE = MALFORMED_UTF8_TEXT_SIZE;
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
