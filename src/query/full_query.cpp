// Full query: the value of any XPath 1.0 expression as text.
#include "query/engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

// Each evaluation matches the type that the compiled query reports, so none
// of them can throw the library's "not a node set" error.
std::string full_query(const pugi::xpath_query& query, const query_context& context,
                       unsigned int format, size_t size_hint) {
    const pugi::xpath_node& node = context.node;
    const size_t position = context.position;
    const size_t size = context.size;
    switch (query.return_type()) {
    case pugi::xpath_type_node_set:
        return nodeset_to_string(query.evaluate_node_set(node, position, size), format, size_hint);
    case pugi::xpath_type_number:
        return number_to_string(query.evaluate_number(node, position, size));
    case pugi::xpath_type_string:
        return query.evaluate_string(node, position, size);
    case pugi::xpath_type_boolean:
        return query.evaluate_boolean(node, position, size) ? "true" : "false";
    default:  // a compiled query always has one of the four types
        return std::string();
    }
}

std::string nodeset_to_string(const pugi::xpath_node_set& set, unsigned int format,
                              size_t size_hint) {
    // Only attribute lines get a separator: printed elements end their own lines.
    const char* separator = (format & pugi::format_raw) ? "" : "\n";
    xml_string_writer writer;
    if (!set.empty()) {
        try {
            writer.text.reserve(std::min(size_hint, result_limit()));
        } catch (const std::bad_alloc&) {
            // Only a guess: the text grows as it must.
        }
    }
    for (const pugi::xpath_node& entry : set) {
        if (const pugi::xml_attribute attribute = entry.attribute()) {
            // Copied byte for byte, without escaping.
            writer.append(attribute.name());
            writer.append("=\"");
            writer.append(attribute.value());
            writer.append("\"");
            writer.append(separator);
        } else {
            print_node(writer, entry.node(), format);
        }
    }
    return std::move(writer.text);
}

std::string number_to_string(double value) {
    // XPath has one NaN; the sign bit that the arithmetic happens to leave
    // on it ("0 div 0" sets it, number('x') does not) must not show.
    if (std::isnan(value))
        return "nan";
    // to_chars ignores every locale, so the decimal point is always '.' and
    // digits are never grouped; its fixed form is the exact, correctly
    // rounded expansion, like printf's "%.6f" in the C locale.
    char digits[400];  // DBL_MAX has 309 integer digits
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    return std::string(digits, written.ptr);
}
