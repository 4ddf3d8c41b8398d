// asciify_utf8 and the JSON string escaper on arbitrary bytes, against a
// decoder written apart from them.
//
// The escaper steps a byte-class automaton; the model here decodes each
// character from the length its lead byte announces and only then rejects
// what well-formed UTF-8 forbids (overlong forms, surrogates, code points
// above U+10FFFF, continuation bytes where a character should start,
// sequences cut short). The two must agree on the whole output and on the
// error flag, and the output must hold only the bytes 01 to 7E. The JSON
// escaper must refuse exactly the malformed texts and write a string that
// a JSON reading written here gives back as the text: in pure ASCII, or
// with UTF-8 raw but for U+2028 and U+2029.
#include "text/asciify.h"
#include "text/json_escape.h"
#include "expected_texts.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Appends `code_point` as UTF-8.
void put_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The text of a JSON string, as RFC 8259 reads it; false for anything
// that is not one. Unless `raw_utf8`, it must be pure ASCII; with it, bytes
// from 0x7F up stand for themselves, and U+2028 and U+2029 alone among
// them must be escaped, since JavaScript reads them raw as line ends.
bool read_json_string(const std::string& json, std::string& text, bool raw_utf8) {
    if (json.size() < 2 || json.front() != '"' || json.back() != '"')
        return false;
    const auto hex4 = [&](std::size_t at, std::uint32_t& unit) {
        if (at + 4 > json.size() - 1)
            return false;
        unit = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            const char c = json[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    };
    for (std::size_t i = 1; i < json.size() - 1;) {
        const char c = json[i];
        const auto u = static_cast<std::uint8_t>(c);
        if (u < 0x20 || (u > 0x7E && !raw_utf8) || c == '"')
            return false;
        if (u == 0xE2 && json.compare(i, 3, "\xE2\x80\xA8") == 0)
            return false;
        if (u == 0xE2 && json.compare(i, 3, "\xE2\x80\xA9") == 0)
            return false;
        if (c != '\\') {
            text += c;
            ++i;
            continue;
        }
        const char e = json[i + 1];
        const char* simple = "\"\\/bfnrt";
        const char* meant = "\"\\/\b\f\n\r\t";
        const char* found = e != '\0' ? std::strchr(simple, e) : nullptr;
        if (found != nullptr) {
            text += meant[found - simple];
            i += 2;
            continue;
        }
        std::uint32_t unit = 0;
        if (e != 'u' || !hex4(i + 2, unit))
            return false;
        i += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;  // a low surrogate alone
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (json[i] != '\\' || json[i + 1] != 'u' || !hex4(i + 2, low) || low < 0xDC00 ||
                low > 0xDFFF)
                return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        }
        // Raw UTF-8 is written raw: only the two line ends are escaped.
        if (raw_utf8 && unit >= 0x7F && unit != 0x2028 && unit != 0x2029)
            return false;
        put_utf8(text, unit);
    }
    return true;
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

    // The JSON string of the whole text, NUL bytes included.
    bool bytes_malformed = false;
    model(bytes, bytes_malformed);
    for (const bool ascii : {true, false}) {
        std::string json;
        FUZZ_CHECK(append_json_string(json, bytes, ascii) == !bytes_malformed);
        if (!bytes_malformed) {
            std::string read;
            FUZZ_CHECK(read_json_string(json, read, !ascii));
            FUZZ_CHECK(read == bytes);
        } else {
            FUZZ_CHECK(json.empty());
        }
    }
    return 0;
}
