// Bytes made printable, for test names and failure messages: ctest takes
// each parameterised test's name from what PrintTo writes, and a raw tab,
// DEL or invalid UTF-8 byte there garbles its listing and its filters.
#ifndef ZELKIN_TESTS_PRINTABLE_H
#define ZELKIN_TESTS_PRINTABLE_H

#include <cstdio>
#include <string>

// `bytes` as a readable C literal: line feed, tab and carriage return by
// their escapes, other bytes outside 20..7E in hex, cut after `limit` bytes
// with "..." after the cut.
inline std::string visible(const std::string& bytes, size_t limit = std::string::npos) {
    std::string out;
    for (const char c : bytes.substr(0, limit)) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n') out += "\\n";
        else if (b == '\t') out += "\\t";
        else if (b == '\r') out += "\\r";
        else if (b < 0x20 || b >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else out += c;
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

#endif
