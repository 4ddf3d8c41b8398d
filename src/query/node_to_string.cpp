// Node printing: every piece of XML the engine hands back comes from here.
#include "query/engine.h"

unsigned int output_format_flags = pugi::format_indent;

void xml_string_writer::write(const void* data, size_t size) {
    constexpr size_t LIMIT = MAX_RESULT_BYTES;
    // The text can stand past the limit already: full query appends
    // attribute lines to it directly.
    if (text.size() > LIMIT || size > LIMIT - text.size())
        throw result_too_large();
    text.append(static_cast<const char*>(data), size);
}

void print_node(xml_string_writer& writer, const pugi::xml_node& node) {
    node.print(writer, "\t", output_format_flags, pugi::encoding_auto, 0);
}

std::string node_to_string(const pugi::xml_node& node) {
    xml_string_writer writer;
    print_node(writer, node);
    return std::move(writer.text);
}

std::string bad_xpath_text(const pugi::xpath_exception& e) {
    return std::string("**ERROR: BAD_XPATH:") + e.what() + "**";
}
