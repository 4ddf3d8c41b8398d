// One code point written as UTF-8, as pugixml's own converters write it.
#ifndef ZELKIN_TEXT_PUT_UTF8_H
#define ZELKIN_TEXT_PUT_UTF8_H

#include <cstdint>

// Writes `code_point` at `out` in one to three bytes below 0x10000 and in
// four otherwise, whatever its value (the caller decides what is valid);
// returns the position after it.
inline char* put_utf8(char* out, uint32_t code_point) {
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

#endif
