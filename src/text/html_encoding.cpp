// An HTML page's encoding, found and undone before the page is parsed.
#include "text/html_encoding.h"

#include "text/utf8.h"
#include "text/web_encoding.h"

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

// A label names an encoding that a page can be read in.
bool label_is_known(const std::string& label) {
    web_encoding ignored;
    return html_meta_encoding(label, ignored);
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

// The encoding that an XML declaration at the page's start names: the
// value of its encoding pseudo-attribute, read as HTML reads it, before the
// declaration's first '>'.
bool xml_declaration_encoding(const char* data, size_t size, web_encoding& encoding) {
    const size_t end = size < HTML_PRESCAN_BYTES ? size : HTML_PRESCAN_BYTES;
    if (end < 5 || std::memcmp(data, "<?xml", 5) != 0)
        return false;
    const char* close = static_cast<const char*>(std::memchr(data, '>', end));
    if (close == nullptr)
        return false;
    const std::string declaration(data, close);
    size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return false;
    at += 8;
    auto skip_controls = [&]() {
        while (at < declaration.size() && static_cast<unsigned char>(declaration[at]) <= 0x20)
            ++at;
    };
    skip_controls();
    if (at >= declaration.size() || declaration[at] != '=')
        return false;
    ++at;
    skip_controls();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return false;
    const size_t quote = declaration.find(declaration[at], at + 1);
    if (quote == std::string::npos)
        return false;
    const std::string value = declaration.substr(at + 1, quote - at - 1);
    for (const char c : value)
        if (static_cast<unsigned char>(c) <= 0x20)
            return false;
    if (!web_encoding_for_label(value, encoding))
        return false;
    if (encoding == web_encoding::utf_16be || encoding == web_encoding::utf_16le)
        encoding = web_encoding::utf_8;
    return true;
}

bool starts_with(const unsigned char* bytes, size_t size, const char* start, size_t length) {
    return size >= length && std::memcmp(bytes, start, length) == 0;
}

}  // namespace

std::string html_prescan_label(const char* data, size_t size,
                               bool (*known)(const std::string& label)) {
    return prescan(data, size).find(known);
}

std::string meta_content_label(const std::string& content) {
    return trimmed(content_label(content));
}

bool html_meta_encoding(const std::string& label, web_encoding& encoding) {
    if (!web_encoding_for_label(label, encoding))
        return false;
    if (encoding == web_encoding::utf_16be || encoding == web_encoding::utf_16le)
        encoding = web_encoding::utf_8;
    else if (encoding == web_encoding::x_user_defined)
        encoding = web_encoding::windows_1252;
    return true;
}

page_reading sniff_page(const char* data, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (starts_with(bytes, size, "\xEF\xBB\xBF", 3))
        return {web_encoding::utf_8, true, 3};
    if (starts_with(bytes, size, "\xFE\xFF", 2))
        return {web_encoding::utf_16be, true, 2};
    if (starts_with(bytes, size, "\xFF\xFE", 2))
        return {web_encoding::utf_16le, true, 2};
    // UTF-16 without a mark, by its XML declaration's first characters: no
    // <meta> can change it.
    if (starts_with(bytes, size, "<\0?\0x\0", 6))
        return {web_encoding::utf_16le, true, 0};
    if (starts_with(bytes, size, "\0<\0?\0x", 6))
        return {web_encoding::utf_16be, true, 0};
    page_reading reading;
    const std::string label = html_prescan_label(data, size, label_is_known);
    if (!label.empty() && html_meta_encoding(label, reading.encoding))
        return reading;
    if (xml_declaration_encoding(data, size, reading.encoding))
        return reading;
    reading.encoding =
        utf8::is_valid(data, size) ? web_encoding::utf_8 : web_encoding::windows_1252;
    return reading;
}

conversion_status page_text(const char* data, size_t size, const page_reading& reading,
                            converted_text& converted) {
    const char* text = data + reading.skip;
    const size_t text_size = size - reading.skip;
    if (reading.encoding == web_encoding::utf_8 && utf8::is_valid(text, text_size))
        return conversion_status::not_needed;
    return decode_web(reading.encoding, text, text_size, converted);
}

conversion_status html_to_utf8(char* block, size_t size, converted_text& converted) {
    const page_reading reading = sniff_page(block, size);
    const conversion_status status = page_text(block, size, reading, converted);
    if (status != conversion_status::not_needed) {
        std::free(block);
        return status;
    }
    if (reading.skip > 0)
        std::memmove(block, block + reading.skip, size - reading.skip + 1);
    converted.data = block;
    converted.size = size - reading.skip;
    return conversion_status::converted;
}
