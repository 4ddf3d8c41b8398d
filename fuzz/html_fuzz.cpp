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
// - the tree holds every element that Gumbo gives for the same UTF-8 text,
//   parsed apart here by Gumbo's own calls and released by Gumbo itself, in
//   document order, with as many attributes, each under its name (compared
//   without case, which SVG's names change; a name whose text holds a NUL
//   byte or anything but ASCII, which the tokenizer replaces, is left out
//   of the comparison);
// - no text node is made of whitespace alone, and none is empty.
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

// Each element of Gumbo's tree: its name in lower case and its number of
// attributes, in document order (templates' contents included).
using element_list = std::vector<std::pair<std::string, size_t>>;

// Parsed with the options that zelkin gives Gumbo: it records no parse
// error, and Gumbo 0.10.1 tokenizes some attribute names that hold NUL
// bytes otherwise when it records them.
element_list gumbo_elements(const std::string& utf8) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    element_list elements;
    std::vector<const GumboNode*> pending = {output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            std::string name;
            if (element.tag != GUMBO_TAG_UNKNOWN) {
                name = gumbo_normalized_tagname(element.tag);
            } else {
                GumboStringPiece piece = element.original_tag;
                gumbo_tag_from_original_text(&piece);
                name.assign(piece.data, piece.length);
            }
            // A NUL or a byte above 0x7F in the name: left out, as "?".
            bool plain = true;
            for (const char c : name)
                plain = plain && c != '\0' && static_cast<unsigned char>(c) < 0x80;
            elements.emplace_back(plain ? lower(name) : "?", element.attributes.length);
            children = &element.children;
        } else if (node->type != GUMBO_NODE_DOCUMENT) {
            continue;
        }
        for (unsigned int i = children->length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    gumbo_destroy_output(&options, output);
    return elements;
}

element_list tree_elements(const pugi::xml_document& doc) {
    element_list elements;
    for (pugi::xml_node node = doc.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            size_t attributes = 0;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                ++attributes;
            std::string name = node.name();
            bool plain = true;
            for (const char c : name)
                plain = plain && static_cast<unsigned char>(c) < 0x80;
            elements.emplace_back(plain ? lower(name) : "?", attributes);
        } else {
            FUZZ_CHECK(node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata);
            const char* text = node.value();
            FUZZ_CHECK(*text != '\0' || node.type() == pugi::node_cdata);
            if (node.type() == pugi::node_pcdata)
                FUZZ_CHECK(std::strspn(text, " \t\r\n") < std::strlen(text));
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
    return elements;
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
    return load_document(doc, source, options, false, true);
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
    const unsigned int options =
        (data[0] & 1) ? pugi::parse_default | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata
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
    FUZZ_CHECK(tree_elements(doc) == gumbo_elements(utf8));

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
        FUZZ_CHECK(tree_elements(from_argument) == gumbo_elements(text));

        pugi::xml_document from_stdin;
        load_as(from_stdin, given(source_kind::stdin_text, text), options);
    }
    return 0;
}
