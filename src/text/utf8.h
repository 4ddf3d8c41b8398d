// What a character of UTF-8 text is, for every place that walks text: the
// string functions of our pugixml (xpath_char_size, which follows the same
// rule), the columns of an error's place, escaping, and the decoding of
// pages.
//
// A character is a well-formed UTF-8 sequence (the shortest form of a code
// point up to U+10FFFF that is no surrogate), or else one byte alone: a
// byte that begins or continues no well-formed sequence (a stray
// continuation byte, a lead byte whose sequence is cut short, overlong, a
// surrogate or above U+10FFFF, a byte never used in UTF-8) is a character
// of its own. So `\xE0\x80\xAF` is three characters, and no text is ever
// cut inside a well-formed one.
#ifndef ZELKIN_TEXT_UTF8_H
#define ZELKIN_TEXT_UTF8_H

#include <cstddef>
#include <cstdint>

namespace utf8 {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

inline bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence that begins at `s`, of which
// `available` bytes may be read, or 0 when the byte at `s` begins none.
// The second byte's range rules out overlong forms, surrogates and code
// points above U+10FFFF, as the lead byte says.
inline size_t well_formed_length(const char* s, size_t available) {
    if (available == 0)
        return 0;
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2 || lead > 0xF4 || available < 2)
        return 0;
    const auto second = static_cast<unsigned char>(s[1]);
    const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (available < 3 || !is_continuation(static_cast<unsigned char>(s[2])))
        return 0;
    if (lead < 0xF0)
        return 3;
    return available >= 4 && is_continuation(static_cast<unsigned char>(s[3])) ? 4 : 0;
}

// One character: its code point (U+FFFD for a byte alone that is no
// well-formed sequence), its length in bytes, and whether it is well-formed.
struct character {
    uint32_t code_point;
    size_t length;
    bool well_formed;
};

// The character that begins at `s`, of which `available` bytes (at least
// one) may be read.
inline character decode(const char* s, size_t available) {
    const size_t length = well_formed_length(s, available);
    if (length == 0)
        return {REPLACEMENT_CHARACTER, 1, false};
    const auto lead = static_cast<unsigned char>(s[0]);
    if (length == 1)
        return {lead, 1, true};
    uint32_t code = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
    return {code, length, true};
}

// The length of the character that begins at `s`: its well-formed sequence,
// or 1.
inline size_t character_length(const char* s, size_t available) {
    const size_t length = well_formed_length(s, available);
    return length == 0 ? 1 : length;
}

// Whether all `size` bytes at `data` are well-formed UTF-8.
bool is_valid(const char* data, size_t size);

// Writes `code_point` at `out` in one to three bytes below 0x10000 and in
// four otherwise, whatever its value (the caller decides what is valid),
// as pugixml's own converters write it; returns the position after it.
inline char* put(char* out, uint32_t code_point) {
    if (code_point < 0x80) {
        *out++ = static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code_point >> 6));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code_point >> 12));
        *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code_point >> 18));
        *out++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

// How many bytes put() writes for `code_point`.
inline size_t put_length(uint32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

}  // namespace utf8

#endif
