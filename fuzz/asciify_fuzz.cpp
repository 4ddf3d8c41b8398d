// asciify_utf8 on arbitrary bytes, against a decoder written apart from it.
//
// The escaper steps a byte-class automaton; the model here decodes each
// character from the length its lead byte announces and only then rejects
// what well-formed UTF-8 forbids (overlong forms, surrogates, code points
// above U+10FFFF, continuation bytes where a character should start,
// sequences cut short). The two must agree on the whole output and on the
// error flag, and the output must hold only the bytes 01 to 7E.
#include "text/asciify.h"
#include "expected_texts.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Decodes one character at text[i]. Returns its length in bytes, or 0 when
// no well-formed character starts there.
std::size_t decode_one(const std::string& text, std::size_t i, std::uint32_t& code_point) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length;
    std::uint32_t minimum;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code_point = lead & 0x07;
    } else {
        return 0;  // a continuation byte, or F8..FF
    }
    if (text.size() - i < length)
        return 0;  // cut short by the end
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code_point = (code_point << 6) | (byte(i + k) & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
        return 0;
    return length;
}

// What the escaper must return: every character before the first bad one,
// escaped, and the error text when there is a bad one.
std::string model(const std::string& text, bool& malformed) {
    std::string out;
    malformed = false;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code_point = 0;
        const std::size_t length = decode_one(text, i, code_point);
        if (length == 0) {
            malformed = true;
            return out + MALFORMED_UTF8;
        }
        if (code_point < 0x7F) {
            out += static_cast<char>(code_point);
        } else {
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#x%X;", code_point);
            out += reference;
        }
        i += length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // A NUL ends the text, as it ends every result text the engine makes.
    const std::string text = bytes.substr(0, bytes.find('\0'));

    bool malformed = false;
    const std::string expected = model(text, malformed);

    bool error = false;
    const std::string out = asciify_utf8(bytes, error);
    FUZZ_CHECK(error == malformed);
    FUZZ_CHECK(out == expected);
    for (const char c : out)
        FUZZ_CHECK(c >= 0x01 && c <= 0x7E);

    // The flag is only ever set, never cleared.
    bool already = true;
    const std::string again = asciify_utf8(bytes, already);
    FUZZ_CHECK(already);
    FUZZ_CHECK(again == out);
    return 0;
}
