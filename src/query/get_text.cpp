// Get-text: the text of the first node that a query selects.
#include "query/engine.h"

pugi::xpath_node first_selected(const pugi::xpath_query& query, const query_context& context) {
    return query.evaluate_node(context.node, context.position, context.size);
}

std::string get_text_query(const pugi::xpath_query& query, const query_context& context,
                           unsigned int format, bool& error) {
    pugi::xpath_node first;
    try {
        first = first_selected(query, context);
    } catch (const pugi::xpath_exception& e) {
        error = true;
        return bad_xpath_failure(e.what()).text;
    }
    return node_text(first, format);
}

std::string node_text(const pugi::xpath_node& xn, unsigned int format) {
    std::string scratch;
    const std::string_view text = node_text_view(xn, scratch, format);
    return text.data() == scratch.data() ? std::move(scratch) : std::string(text);
}

std::string_view node_text_view(const pugi::xpath_node& xn, std::string& scratch,
                                unsigned int format) {
    if (!xn)
        return std::string_view();
    const pugi::xml_node node = xn.node();  // empty for an attribute match
    // The node itself when it is text or CDATA, else its first text or CDATA
    // child, even one that follows element children.
    if (const pugi::xml_text text = node.text())
        return text.get();
    if (const pugi::xml_attribute attribute = xn.attribute())
        return attribute.value();
    // No text child: given the parse options, every child is an element, so
    // the result is the children's XML run together.
    xml_string_writer writer;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        print_node(writer, child, format);
    scratch = std::move(writer.text);
    return scratch;
}
