// Full query: the value of any XPath 1.0 expression as text.
#include "query/engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

// Each evaluation matches the type that the compiled query reports, so none
// of them can throw the library's "not a node set" error.
query_value evaluate_value(const pugi::xpath_query& query, const query_context& context) {
    const pugi::xpath_node& node = context.node;
    const size_t position = context.position;
    const size_t size = context.size;
    query_value value;
    value.type = query.return_type();
    switch (value.type) {
    case pugi::xpath_type_node_set:
        value.nodes = query.evaluate_node_set(node, position, size);
        break;
    case pugi::xpath_type_number:
        value.number = query.evaluate_number(node, position, size);
        break;
    case pugi::xpath_type_string:
        value.string = query.evaluate_string(node, position, size);
        break;
    case pugi::xpath_type_boolean:
        value.boolean = query.evaluate_boolean(node, position, size);
        break;
    default:  // a compiled query always has one of the four types
        break;
    }
    return value;
}

bool query_value::matched() const {
    switch (type) {
    case pugi::xpath_type_node_set: return !nodes.empty();
    case pugi::xpath_type_number: return number != 0 && !std::isnan(number);
    case pugi::xpath_type_string: return !string.empty();
    case pugi::xpath_type_boolean: return boolean;
    default: return false;
    }
}

std::string value_text(query_value&& value, unsigned int format, size_t size_hint) {
    switch (value.type) {
    case pugi::xpath_type_node_set: return nodeset_to_string(value.nodes, format, size_hint);
    case pugi::xpath_type_number: return number_to_string(value.number);
    case pugi::xpath_type_string: return std::move(value.string);
    case pugi::xpath_type_boolean: return value.boolean ? "true" : "false";
    default: return std::string();
    }
}

std::string full_query(const pugi::xpath_query& query, const query_context& context,
                       unsigned int format, size_t size_hint) {
    return value_text(evaluate_value(query, context), format, size_hint);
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
        print_entry(writer, entry, format);
        if (entry.attribute())
            writer.append(separator);
    }
    return std::move(writer.text);
}

void print_entry(xml_string_writer& writer, const pugi::xpath_node& entry, unsigned int format) {
    if (const pugi::xml_attribute attribute = entry.attribute()) {
        // Copied byte for byte, without escaping.
        writer.append(attribute.name());
        writer.append("=\"");
        writer.append(attribute.value());
        writer.append("\"");
    } else {
        print_node(writer, entry.node(), format);
    }
}

std::string entry_text(const pugi::xpath_node& entry, unsigned int format) {
    xml_string_writer writer;
    print_entry(writer, entry, format);
    // Indented printing ends every node but text with a line feed, which
    // separates it from the next rather than belongs to it.
    const pugi::xml_node_type type = entry.node().type();
    const bool text = type == pugi::node_pcdata || type == pugi::node_cdata;
    if (!entry.attribute() && !text && !(format & pugi::format_raw) && !writer.text.empty() &&
        writer.text.back() == '\n')
        writer.text.pop_back();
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
