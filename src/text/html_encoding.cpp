// An HTML page's encoding, found and undone before the page is parsed.
#include "text/html_encoding.h"

#include "text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// HTML's ASCII whitespace.
bool is_space(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool one_of(const std::string& label, std::initializer_list<const char*> labels) {
    for (const char* name : labels)
        if (label == name)
            return true;
    return false;
}

// What a label names, by the labels that browsers know.
enum class page_encoding {
    unknown,
    utf8,
    utf16le,
    utf16be,
    windows_1252,
    converted,  // through the C library, by the name in `converter_name`
};

page_encoding encoding_of_label(const std::string& label, std::string& converter_name) {
    if (one_of(label, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8",
                       "x-unicode20utf8"}))
        return page_encoding::utf8;
    // A page that names UTF-16 in ASCII bytes is not UTF-16: HTML reads it
    // as UTF-8.
    if (one_of(label, {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff",
                       "utf-16", "utf-16le", "unicodefffe", "utf-16be"}))
        return page_encoding::utf8;
    // ISO-8859-1 and ASCII are read as windows-1252 on the web, and
    // x-user-defined is, when a page names it.
    if (one_of(label, {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819",
                       "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
                       "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
                       "x-cp1252", "x-user-defined"}))
        return page_encoding::windows_1252;
    // Encodings that the web reads as a superset of the one named, under
    // the C library's name of that superset: Shift_JIS's 0x5C is the
    // backslash there, not the yen sign.
    if (one_of(label, {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis",
                       "windows-31j", "x-sjis"}))
        converter_name = "CP932";
    else if (one_of(label, {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean",
                            "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601",
                            "windows-949"}))
        converter_name = "CP949";
    else if (one_of(label, {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312",
                            "gb_2312-80", "gbk", "iso-ir-58", "x-gbk", "gb18030"}))
        converter_name = "GB18030";
    else if (one_of(label, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}))
        converter_name = "BIG5-HKSCS";
    else if (one_of(label, {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9",
                            "iso88599", "iso_8859-9", "iso_8859-9:1989", "l5", "latin5",
                            "windows-1254", "x-cp1254"}))
        converter_name = "WINDOWS-1254";
    else if (one_of(label, {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620",
                            "windows-874"}))
        converter_name = "CP874";
    else
        converter_name = label;
    return page_encoding::converted;
}

// A label names an encoding that can be read: one of ours, or one that the
// C library converts.
bool label_is_known(const std::string& label) {
    std::string name;
    const page_encoding encoding = encoding_of_label(label, name);
    return encoding != page_encoding::converted ||
           static_cast<bool>(legacy_converter::for_encoding(name));
}

// The page's bytes up to the prescan's end, read with bounds checks: every
// step past the end ends the prescan with no encoding found.
class prescan {
public:
    prescan(const char* data, size_t size)
        : data_(reinterpret_cast<const unsigned char*>(data)),
          end_(size < HTML_PRESCAN_BYTES ? size : HTML_PRESCAN_BYTES) {}

    std::string find(bool (*known)(const std::string&));

private:
    bool at_end() const { return at_ >= end_; }
    unsigned char byte() const { return data_[at_]; }
    // Whether the bytes at the position begin with `text` (lower case),
    // case-insensitively.
    bool looking_at(const char* text) const;
    void skip_past(const char* text);  // to after the next `text`, or the end
    bool next_attribute(std::string& name, std::string& value);
    std::string meta_label(bool (*known)(const std::string&));

    const unsigned char* data_;
    size_t end_;
    size_t at_ = 0;
};

bool prescan::looking_at(const char* text) const {
    const size_t length = std::strlen(text);
    if (end_ - at_ < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (lower(data_[at_ + i]) != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

void prescan::skip_past(const char* text) {
    while (!at_end() && !looking_at(text))
        ++at_;
    if (!at_end())
        at_ += std::strlen(text);
}

// One attribute of a tag, its name and value in lower case; false at the
// tag's '>' or at the end.
bool prescan::next_attribute(std::string& name, std::string& value) {
    name.clear();
    value.clear();
    while (!at_end() && (is_space(byte()) || byte() == '/'))
        ++at_;
    if (at_end() || byte() == '>')
        return false;
    // The name: a first '=' belongs to it.
    do {
        name += static_cast<char>(lower(byte()));
        ++at_;
    } while (!at_end() && byte() != '=' && !is_space(byte()) && byte() != '/' &&
             byte() != '>');
    while (!at_end() && is_space(byte()))
        ++at_;
    if (at_end())
        return false;
    if (byte() != '=')
        return true;  // no value; the byte here starts what follows
    ++at_;
    while (!at_end() && is_space(byte()))
        ++at_;
    if (at_end())
        return false;
    if (byte() == '"' || byte() == '\'') {
        const unsigned char quote = byte();
        for (++at_; !at_end() && byte() != quote; ++at_)
            value += static_cast<char>(lower(byte()));
        if (at_end())
            return false;
        ++at_;
        return true;
    }
    if (byte() == '>')
        return true;
    while (!at_end() && !is_space(byte()) && byte() != '>') {
        value += static_cast<char>(lower(byte()));
        ++at_;
    }
    return !at_end();
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_space(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && is_space(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// The label in a content attribute's value ("text/html; charset=utf-8"),
// or empty.
std::string content_label(const std::string& value) {
    size_t at = 0;
    for (;;) {
        at = value.find("charset", at);
        if (at == std::string::npos)
            return std::string();
        at += 7;
        while (at < value.size() && is_space(static_cast<unsigned char>(value[at])))
            ++at;
        if (at < value.size() && value[at] == '=')
            break;  // else look for the next "charset"
    }
    ++at;
    while (at < value.size() && is_space(static_cast<unsigned char>(value[at])))
        ++at;
    if (at >= value.size())
        return std::string();
    if (value[at] == '"' || value[at] == '\'') {
        const size_t close = value.find(value[at], at + 1);
        if (close == std::string::npos)
            return std::string();
        return value.substr(at + 1, close - at - 1);
    }
    size_t end = at;
    while (end < value.size() && !is_space(static_cast<unsigned char>(value[end])) &&
           value[end] != ';')
        ++end;
    return value.substr(at, end - at);
}

// The label of the <meta> whose attributes start at the position, when it
// names a known one; empty otherwise.
std::string prescan::meta_label(bool (*known)(const std::string&)) {
    std::string seen = "\n";  // the names met, each followed by a line feed
    bool got_pragma = false;
    int need_pragma = -1;  // -1: no charset yet; 0: no; 1: yes
    std::string label;
    std::string name, value;
    while (next_attribute(name, value)) {
        const std::string key = "\n" + name + "\n";
        if (seen.find(key) != std::string::npos)
            continue;  // the first of a name counts
        seen += name + "\n";
        if (name == "http-equiv") {
            got_pragma = got_pragma || value == "content-type";
        } else if (name == "content" && need_pragma == -1) {
            const std::string found = trimmed(content_label(value));
            if (!found.empty()) {
                label = found;
                need_pragma = 1;
            }
        } else if (name == "charset") {
            label = trimmed(value);
            need_pragma = 0;
        }
    }
    if (need_pragma == -1 || (need_pragma == 1 && !got_pragma) || label.empty() ||
        !known(label))
        return std::string();
    return label;
}

std::string prescan::find(bool (*known)(const std::string&)) {
    std::string name, value;
    while (!at_end()) {
        if (looking_at("<!--")) {
            at_ += 2;  // "<!-->" ends where it starts
            skip_past("-->");
        } else if (looking_at("<meta") && end_ - at_ > 5 &&
                   (is_space(data_[at_ + 5]) || data_[at_ + 5] == '/')) {
            at_ += 6;
            std::string label = meta_label(known);
            if (!label.empty())
                return label;
        } else if (byte() == '<' && end_ - at_ > 1 &&
                   (is_letter(data_[at_ + 1]) ||
                    (data_[at_ + 1] == '/' && end_ - at_ > 2 && is_letter(data_[at_ + 2])))) {
            // Another tag: its name, then its attributes, are passed over.
            while (!at_end() && !is_space(byte()) && byte() != '>')
                ++at_;
            while (next_attribute(name, value)) {
            }
        } else if (looking_at("<!") || looking_at("</") || looking_at("<?")) {
            skip_past(">");
        } else {
            ++at_;
        }
    }
    return std::string();
}

// windows-1252's characters for the bytes 0x80 to 0x9F; the other bytes are
// the code points of the same number.
const uint16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t windows_1252_code_point(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? WINDOWS_1252_HIGH[byte - 0x80] : byte;
}

// The text is converted into a new block, measured first; the page's block
// is freed either way.
conversion_status from_windows_1252(char* block, size_t size, converted_text& converted) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    size_t total = 0;
    for (size_t i = 0; i < size; ++i)
        total += utf8::put_length(windows_1252_code_point(bytes[i]));
    if (total >= MAX_CONVERTED_BYTES) {
        std::free(block);
        return conversion_status::too_large;
    }
    char* text = static_cast<char*>(std::malloc(total + 1));
    if (text == nullptr) {
        std::free(block);
        return conversion_status::out_of_memory;
    }
    char* out = text;
    for (size_t i = 0; i < size; ++i)
        out = utf8::put(out, windows_1252_code_point(bytes[i]));
    *out = '\0';
    std::free(block);
    converted.data = text;
    converted.size = total;
    return conversion_status::converted;
}

// UTF-16 after its byte-order mark (the bytes of `block` from `start` to
// `size`): a surrogate without its other half, and an odd byte at the end,
// become U+FFFD.
conversion_status from_utf16(char* block, size_t start, size_t size, bool big_endian,
                             converted_text& converted) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block) + start;
    const size_t units = (size - start) / 2;
    const bool odd = (size - start) % 2 != 0;
    // Three bytes of UTF-8 for each unit at most (a pair's four for two).
    const size_t most = units * 3 + (odd ? 3 : 0);
    if (units > MAX_CONVERTED_BYTES / 3) {
        std::free(block);
        return conversion_status::too_large;
    }
    char* text = static_cast<char*>(std::malloc(most + 1));
    if (text == nullptr) {
        std::free(block);
        return conversion_status::out_of_memory;
    }
    auto unit_at = [bytes, big_endian](size_t i) -> uint32_t {
        return big_endian ? (bytes[2 * i] << 8 | bytes[2 * i + 1])
                          : (bytes[2 * i + 1] << 8 | bytes[2 * i]);
    };
    char* out = text;
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = unit_at(i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            const uint32_t low = unit_at(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                out = utf8::put(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000)
            unit = utf8::REPLACEMENT_CHARACTER;
        out = utf8::put(out, unit);
    }
    if (odd)
        out = utf8::put(out, utf8::REPLACEMENT_CHARACTER);
    *out = '\0';
    std::free(block);
    const size_t total = static_cast<size_t>(out - text);
    if (total >= MAX_CONVERTED_BYTES) {
        std::free(text);
        return conversion_status::too_large;
    }
    // Give back what the estimate left over.
    char* fitted = static_cast<char*>(std::realloc(text, total + 1));
    converted.data = fitted != nullptr ? fitted : text;
    converted.size = total;
    return conversion_status::converted;
}

// The block handed on as it is, without its first `skip` bytes (a
// byte-order mark).
conversion_status as_utf8(char* block, size_t skip, size_t size, converted_text& converted) {
    if (skip > 0)
        std::memmove(block, block + skip, size - skip + 1);
    converted.data = block;
    converted.size = size - skip;
    return conversion_status::converted;
}

}  // namespace

std::string html_prescan_label(const char* data, size_t size,
                               bool (*known)(const std::string& label)) {
    return prescan(data, size).find(known);
}

conversion_status html_to_utf8(char* block, size_t size, converted_text& converted) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return as_utf8(block, 3, size, converted);
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return from_utf16(block, 2, size, true, converted);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return from_utf16(block, 2, size, false, converted);

    const std::string label = html_prescan_label(block, size, label_is_known);
    std::string name;
    page_encoding encoding =
        label.empty() ? page_encoding::unknown : encoding_of_label(label, name);
    if (encoding == page_encoding::unknown)
        encoding = utf8::is_valid(block, size) ? page_encoding::utf8 : page_encoding::windows_1252;
    switch (encoding) {
    case page_encoding::windows_1252:
        return from_windows_1252(block, size, converted);
    case page_encoding::converted: {
        const legacy_converter converter = legacy_converter::for_encoding(name);
        if (converter)
            return converter.convert_block(block, size, converted);
        return as_utf8(block, 0, size, converted);  // the prescan knew it: not reached
    }
    default:
        // UTF-8 as named or as found; ill-formed bytes become U+FFFD in the
        // parser.
        return as_utf8(block, 0, size, converted);
    }
}
