#include "text/pugixml_decoding.h"

#include "text/utf8.h"

#include <cstdint>

namespace {

// pugixml's UTF-8 writer: a code point below 0x10000 in one to three bytes,
// any other in four, whatever its value.
void append_utf8(std::string& out, uint32_t code) {
    char bytes[4];
    out.append(bytes, utf8::put(bytes, code));
}

uint32_t code_unit(const unsigned char* p, size_t width, bool big_endian) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(p[big_endian ? width - 1 - i : i]) << (8 * i);
    return value;
}

size_t append_utf16(const unsigned char* data, size_t size, bool big_endian, bool last,
                    std::string& out) {
    const size_t units = size / 2;
    size_t i = 0;
    for (; i < units; ++i) {
        const uint32_t lead = code_unit(data + 2 * i, 2, big_endian);
        if (lead < 0xD800 || lead >= 0xE000) {
            append_utf8(out, lead);
            continue;
        }
        if (lead >= 0xDC00)
            continue;  // a trail surrogate alone is dropped
        if (i + 1 == units) {
            if (!last)
                break;  // its trail may begin the next block
            continue;
        }
        // A lead surrogate with its trail is one character; a lead alone is
        // dropped, and what follows it read on its own.
        const uint32_t trail = code_unit(data + 2 * (i + 1), 2, big_endian);
        if (trail >= 0xDC00 && trail < 0xE000) {
            append_utf8(out, 0x10000 + ((lead & 0x3FF) << 10) + (trail & 0x3FF));
            ++i;
        }
    }
    return last ? size : 2 * i;
}

size_t append_utf32(const unsigned char* data, size_t size, bool big_endian, bool last,
                    std::string& out) {
    const size_t whole = size / 4 * 4;
    for (size_t i = 0; i < whole; i += 4)
        append_utf8(out, code_unit(data + i, 4, big_endian));
    return last ? size : whole;
}

}  // namespace

size_t append_as_pugixml_decodes(const char* bytes, size_t size, pugi::xml_encoding encoding,
                                 bool last, std::string& out) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    switch (encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be:
        return append_utf16(data, size, encoding == pugi::encoding_utf16_be, last, out);
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be:
        return append_utf32(data, size, encoding == pugi::encoding_utf32_be, last, out);
    case pugi::encoding_latin1:
        out.reserve(out.size() + size);
        for (size_t i = 0; i < size; ++i)
            append_utf8(out, data[i]);
        return size;
    default:
        out.append(bytes, size);
        return size;
    }
}

std::string utf8_as_pugixml_converts(const char* bytes, size_t size, pugi::xml_encoding encoding) {
    std::string out;
    out.reserve(size);
    append_as_pugixml_decodes(bytes, size, encoding, true, out);
    return out;
}
