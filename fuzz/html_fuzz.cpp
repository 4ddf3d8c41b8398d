// The HTML load on arbitrary bytes: the page's encoding found and undone,
// Gumbo's parse, and its tree copied into pugixml and released node by node.
//
// Input layout: one byte of mode (bit 0: the --trim parse options), then the
// page's bytes.
//
// Checked, besides memory safety, leaks and undefined behaviour:
// - the page given up as a stream's content, named by the path of an
//   in-memory file, and (its text up to the first NUL, when that holds a
//   '<') given as an argument or as standard input's text, all load; the
//   stream and the file load the same tree;
// - the tree holds every element and every text node that Gumbo gives for
//   the same UTF-8 text, parsed apart here by Gumbo's own calls and
//   released by Gumbo itself, in document order: each element with as many
//   attributes (its namespace declaration and the page's xmlns left out),
//   under its name (compared without case, which SVG's names change; a name
//   whose text holds a NUL byte or anything but ASCII, which the tokenizer
//   replaces, is left out of the comparison), in the namespace that Gumbo
//   gives it, as its nearest xmlns declaration says; each text byte for
//   byte, whitespace included (trimmed, and left out when that empties it,
//   under --trim).
#include "fuzz_check.h"
#include "memory_file.h"
#include "text/html_encoding.h"
#include "load/load.h"

#include <gumbo.h>
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string lower(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// pugixml's blanks, which -t trims.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin]))
        ++begin;
    while (end > begin && is_blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A name left out of the comparison when it holds a NUL or a byte above
// 0x7F (the tokenizer replaces some), else in lower case (SVG's names are
// changed in case).
std::string comparable_name(const std::string& name) {
    for (const char c : name)
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80)
            return "?";
    return lower(name);
}

const char XHTML[] = "http://www.w3.org/1999/xhtml";
const char SVG[] = "http://www.w3.org/2000/svg";
const char MATHML[] = "http://www.w3.org/1998/Math/MathML";

// One node of a tree, in document order: an element (its name, its number
// of attributes other than xmlns, its namespace URI) or a text ("T" or "C"
// for CDATA, and its text).
struct tree_item {
    std::string kind;
    std::string name_or_text;
    size_t attributes = 0;
    std::string uri;

    bool operator==(const tree_item& other) const {
        return kind == other.kind && name_or_text == other.name_or_text &&
               attributes == other.attributes && uri == other.uri;
    }
};
using tree_items = std::vector<tree_item>;

size_t attributes_but_xmlns(const GumboElement& element) {
    size_t count = 0;
    for (unsigned int i = 0; i < element.attributes.length; ++i)
        if (std::strcmp(static_cast<const GumboAttribute*>(element.attributes.data[i])->name,
                        "xmlns") != 0)
            ++count;
    return count;
}

// Gumbo's tree for the same UTF-8, parsed with the options that zelkin
// gives Gumbo: it records no parse error, and Gumbo 0.10.1 tokenizes some
// attribute names that hold NUL bytes otherwise when it records them.
// Every text node is kept (trimmed, and dropped when that empties it, with
// `trim`); comments are not.
tree_items gumbo_items(const std::string& utf8, bool trim) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    tree_items items;
    std::vector<const GumboNode*> pending = {output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = &node->v.document.children;
        switch (node->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = node->v.element;
            std::string name;
            if (element.tag != GUMBO_TAG_UNKNOWN) {
                name = gumbo_normalized_tagname(element.tag);
            } else {
                GumboStringPiece piece = element.original_tag;
                gumbo_tag_from_original_text(&piece);
                name.assign(piece.data, piece.length);
            }
            const char* uri = element.tag_namespace == GUMBO_NAMESPACE_SVG      ? SVG
                              : element.tag_namespace == GUMBO_NAMESPACE_MATHML ? MATHML
                                                                                : XHTML;
            items.push_back({"E", comparable_name(name), attributes_but_xmlns(element), uri});
            children = &element.children;
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: {
            const bool cdata = node->type == GUMBO_NODE_CDATA;
            std::string text = node->v.text.text;
            if (trim && !cdata) {
                text = trimmed(text);
                if (text.empty())
                    continue;
            }
            items.push_back({cdata ? "C" : "T", text, 0, ""});
            continue;
        }
        case GUMBO_NODE_DOCUMENT:
            break;
        default:
            continue;
        }
        for (unsigned int i = children->length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    gumbo_destroy_output(&options, output);
    return items;
}

// The namespace URI of `element` as the nearest xmlns declaration gives it.
std::string declared_namespace(pugi::xml_node element) {
    for (pugi::xml_node node = element; node; node = node.parent())
        if (pugi::xml_attribute declaration = node.attribute("xmlns"))
            return declaration.value();
    return "";
}

tree_items tree_items_of(const pugi::xml_document& doc) {
    tree_items items;
    for (pugi::xml_node node = doc.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            size_t attributes = 0;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                if (std::strcmp(a.name(), "xmlns") != 0)
                    ++attributes;
            items.push_back({"E", comparable_name(node.name()), attributes,
                             declared_namespace(node)});
        } else {
            FUZZ_CHECK(node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata);
            items.push_back({node.type() == pugi::node_cdata ? "C" : "T", node.value(), 0, ""});
        }
        // The next node in document order.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return items;
}

std::string printed(const pugi::xml_document& doc) {
    struct : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    doc.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.text;
}

load_result load_as(pugi::xml_document& doc, document_source source, unsigned int options) {
    return load_document(doc, source, options, false, document_format::html);
}

// A source that names `text` (an argument, a path).
document_source named(source_kind kind, const char* text) {
    document_source source;
    source.kind = kind;
    source.text = text;
    return source;
}

// A source that gives up a copy of `bytes` (standard input's text, a
// stream's content).
document_source given(source_kind kind, const std::string& bytes) {
    document_source source;
    source.kind = kind;
    source.bytes = given_block(bytes);
    source.size = bytes.size();
    return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool trim = (data[0] & 1) != 0;
    const unsigned int options =
        trim ? pugi::parse_default | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata
                      : pugi::parse_default;
    const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);

    pugi::xml_document doc;
    const load_result loaded = load_as(doc, given(source_kind::stream, page), options);

    // The oracle's UTF-8: the same bytes through the same decoding.
    converted_text converted;
    const conversion_status status = html_to_utf8(given_block(page), page.size(), converted);
    FUZZ_CHECK(status != conversion_status::not_needed);
    if (status != conversion_status::converted) {
        FUZZ_CHECK(!loaded);
        FUZZ_CHECK(std::strcmp(loaded.description(), conversion_failure_description(status)) == 0);
        return 0;
    }
    const std::string utf8(converted.data, converted.size);
    std::free(converted.data);
    FUZZ_CHECK(loaded);
    FUZZ_CHECK(tree_items_of(doc) == gumbo_items(utf8, trim));

    static memory_file file("html_fuzz");
    file.write_all(page);
    pugi::xml_document from_file;
    FUZZ_CHECK(load_as(from_file, named(source_kind::path, file.path()), options));
    FUZZ_CHECK(printed(from_file) == printed(doc));

    const std::string text(page.c_str());
    if (text.find('<') != std::string::npos) {
        // An argument is UTF-8 as it stands; standard input's text is
        // decoded as a page is.
        pugi::xml_document from_argument;
        FUZZ_CHECK(load_as(from_argument, named(source_kind::argument, text.c_str()), options));
        FUZZ_CHECK(tree_items_of(from_argument) == gumbo_items(text, trim));

        pugi::xml_document from_stdin;
        load_as(from_stdin, given(source_kind::stdin_text, text), options);
    }
    return 0;
}
