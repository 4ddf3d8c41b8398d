// What every platform's conversion shares: finding the declared name, and
// which text says why a conversion failed.
#include "text/legacy_encoding.h"

#include "query/error_texts.h"

#include <cstring>

namespace {

bool is_xml_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes pugixml accepts in an encoding name: letters, digits, '_', ':',
// '-', '.', and any byte above 0x7F.
bool is_name_byte(unsigned char c) {
    return c > 0x7F || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
}

bool equals_ignoring_case(const std::string& name, const char* ascii) {
    if (name.size() != std::strlen(ascii))
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(ascii[i]))
            return false;
    }
    return true;
}

// The name that starts at `at` ("encoding", blanks, '=', blanks, a quoted
// name); empty when the field is not that.
std::string encoding_field_value(const unsigned char* data, size_t size, size_t at) {
    static const char FIELD[] = "encoding";
    const size_t field_size = sizeof FIELD - 1;
    if (size - at < field_size || std::memcmp(data + at, FIELD, field_size) != 0)
        return std::string();
    size_t i = at + field_size;
    while (i < size && is_xml_space(data[i]))
        ++i;
    if (i >= size || data[i] != '=')
        return std::string();
    ++i;
    while (i < size && is_xml_space(data[i]))
        ++i;
    // Only a double quote opens a double-quoted value; anything else must
    // be a single quote.
    const unsigned char quote = (i < size && data[i] == '"') ? '"' : '\'';
    if (i >= size || data[i] != quote)
        return std::string();
    const size_t start = ++i;
    while (i < size && is_name_byte(data[i]))
        ++i;
    if (i >= size || data[i] != quote)
        return std::string();
    return std::string(reinterpret_cast<const char*>(data + start), i - start);
}

}  // namespace

std::string declared_encoding_name(const char* head, size_t head_size) {
    const auto* data = reinterpret_cast<const unsigned char*>(head);
    if (head_size < 6 || std::memcmp(data, "<?xml", 5) != 0 || !is_xml_space(data[5]))
        return std::string();
    // The first "en" before any '?' starts the encoding field: the version
    // field before it cannot hold "en" in a well-formed declaration.
    for (size_t i = 6; i + 1 < head_size; ++i) {
        if (data[i] == '?')
            return std::string();
        if (data[i] == 'e' && data[i + 1] == 'n')
            return encoding_field_value(data, head_size, i);
    }
    return std::string();
}

bool read_by_pugixml(const std::string& name) {
    return name.empty() || equals_ignoring_case(name, "iso-8859-1") ||
           equals_ignoring_case(name, "latin1") || equals_ignoring_case(name, "utf-8") ||
           equals_ignoring_case(name, "utf8");
}

conversion_status convert_legacy_encoding(const char* data, size_t size,
                                          converted_text& converted) {
    const legacy_converter converter = legacy_converter::for_document(data, size);
    if (!converter)
        return conversion_status::not_needed;
    return converter.convert(data, size, converted);
}

const char* conversion_failure_description(conversion_status status) {
    switch (status) {
    case conversion_status::invalid_bytes:
        return INVALID_BYTES_REASON;
    case conversion_status::too_large:
        return CONVERTED_TOO_LARGE_REASON;
    case conversion_status::out_of_memory:
        return CONVERSION_OUT_OF_MEMORY_REASON;
    default:
        return nullptr;
    }
}
