// The HTML load on arbitrary bytes: the page's encoding found and undone,
// Gumbo's parse, and its tree copied into pugixml and released node by node.
//
// Input layout: one byte of mode (bit 0: the --trim parse options), then the
// page's bytes.
//
// Checked, besides memory safety, leaks and undefined behaviour:
// - the page's decoding, in each encoding whose bytes stand alone, is a
//   reference decoder's, written here apart from the program's;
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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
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

// `text` as Gumbo's own reader makes it of what it is given: controls but
// NUL and whitespace, and noncharacters, replaced by U+FFFD (the program
// keeps them, as browsers do, by handing Gumbo stand-ins for them).
std::string as_gumbo_reads(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, text.size() - i);
        uint32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool replaced = (c >= 1 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) ||
                              (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) ||
                              (c & 0xFFFF) == 0xFFFE || (c & 0xFFFF) == 0xFFFF;
        out += replaced ? std::string("\xEF\xBF\xBD") : text.substr(i, length);
        i += length;
    }
    return out;
}

// A name, up to a vertical tab, left out of the comparison when it holds a NUL or a byte above
// 0x7F (the tokenizer replaces some), else in lower case (SVG's names are
// changed in case).
std::string comparable_name(std::string name) {
    // Gumbo's gumbo_tag_from_original_text ends a name at a vertical tab,
    // which HTML's tokenizer (and the program) keeps in it.
    name = name.substr(0, name.find('\v'));
    for (const char c : name)
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80)
            return "?";
    return lower(name);
}

const char XHTML[] = "http://www.w3.org/1999/xhtml";
const char SVG[] = "http://www.w3.org/2000/svg";
const char MATHML[] = "http://www.w3.org/1998/Math/MathML";

constexpr size_t ANY_NUMBER = static_cast<size_t>(-1);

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
               (attributes == other.attributes || attributes == ANY_NUMBER ||
                other.attributes == ANY_NUMBER) &&
               uri == other.uri;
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
            // Characters from references, which Gumbo keeps, read as those
            // from the page's bytes are, on both sides.
            items.push_back({cdata ? "C" : "T", as_gumbo_reads(text), 0, ""});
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
            // Where a name holds a character that Gumbo's reader replaces,
            // Gumbo may make two names one, and keep only the first: the
            // number is then not compared.
            size_t attributes = 0;
            bool replaced = false;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                if (std::strcmp(a.name(), "xmlns") == 0)
                    continue;
                ++attributes;
                replaced = replaced || as_gumbo_reads(a.name()) != a.name();
            }
            if (replaced)
                attributes = ANY_NUMBER;
            // Both names come from the start tag's text as written.
            items.push_back({"E", comparable_name(node.name()), attributes,
                             declared_namespace(node)});
        } else {
            FUZZ_CHECK(node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata);
            items.push_back({node.type() == pugi::node_cdata ? "C" : "T",
                             as_gumbo_reads(node.value()), 0, ""});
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

// --- The page's text, and a reference for its decoding ---------------------

// A reference decoder, written apart from the program's, for the encodings
// whose each byte, unit or UTF-8 sequence stands alone: single-byte ones
// (from the same tables), x-user-defined, UTF-16 and UTF-8. False for the
// others, whose decoders the tests hold against the standard's indexes.
void put_code_point(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The number of bytes of UTF-8 that form, from `at`, a well-formed
// sequence (negative) or the longest start of one (positive, at least 1).
int utf8_sequence(const unsigned char* b, size_t size, size_t at, uint32_t& c) {
    const unsigned lead = b[at];
    if (lead < 0x80) {
        c = lead;
        return -1;
    }
    unsigned need, low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) need = 1, c = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) need = 2, c = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) need = 3, c = lead & 0x07;
    else return 1;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    for (unsigned k = 1; k <= need; ++k) {
        if (at + k >= size)
            return static_cast<int>(k);
        const unsigned next = b[at + k];
        const unsigned lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi)
            return static_cast<int>(k);
        c = c << 6 | (next & 0x3F);
    }
    return -static_cast<int>(need + 1);
}

bool reference_decode(web_encoding encoding, const std::string& bytes, std::string& out) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    const auto number = static_cast<size_t>(encoding);
    if (number < SINGLE_BYTE_ENCODINGS) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t c = b[i] < 0x80 ? b[i] : SINGLE_BYTE_TABLES[number][b[i] - 0x80];
            put_code_point(out, c != 0 ? c : 0xFFFD);
        }
        return true;
    }
    if (encoding == web_encoding::x_user_defined) {
        for (size_t i = 0; i < n; ++i)
            put_code_point(out, b[i] < 0x80 ? b[i] : 0xF780 + b[i] - 0x80);
        return true;
    }
    if (encoding == web_encoding::utf_16le || encoding == web_encoding::utf_16be) {
        const bool be = encoding == web_encoding::utf_16be;
        std::vector<uint32_t> units;
        for (size_t i = 0; i + 1 < n; i += 2)
            units.push_back(be ? (b[i] << 8 | b[i + 1]) : (b[i + 1] << 8 | b[i]));
        bool pending = false;  // a lead surrogate at the very end
        for (size_t i = 0; i < units.size(); ++i) {
            const uint32_t u = units[i];
            if (u >= 0xD800 && u < 0xDC00 && i + 1 == units.size()) {
                pending = true;
            } else if (u >= 0xD800 && u < 0xDC00 && units[i + 1] >= 0xDC00 &&
                       units[i + 1] < 0xE000) {
                put_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            } else {
                put_code_point(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
            }
        }
        if (pending || n % 2 != 0)
            put_code_point(out, 0xFFFD);
        return true;
    }
    if (encoding == web_encoding::utf_8) {
        for (size_t i = 0; i < n;) {
            uint32_t c = 0;
            const int length = utf8_sequence(b, n, i, c);
            put_code_point(out, length < 0 ? c : 0xFFFD);
            i += static_cast<size_t>(length < 0 ? -length : length);
        }
        return true;
    }
    return false;
}

// The page decoded as `reading` says, held against the reference.
std::string decoded_page(const std::string& page, const page_reading& reading) {
    converted_text converted;
    const conversion_status status = page_text(page.data(), page.size(), reading, converted);
    FUZZ_CHECK(status == conversion_status::converted ||
               status == conversion_status::not_needed);
    std::string text = page.substr(reading.skip);
    if (status == conversion_status::converted) {
        text.assign(converted.data, converted.size);
        std::free(converted.data);
    }
    std::string expected;
    if (reference_decode(reading.encoding, page.substr(reading.skip), expected))
        FUZZ_CHECK(text == expected);
    return text;
}

// The encoding that the first <meta> of Gumbo's tree for `utf8` names.
bool tree_meta(const std::string& utf8, web_encoding& encoding) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    bool found = false;
    std::vector<const GumboNode*> pending = {output->document};
    while (!pending.empty() && !found) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            children = &element.children;
            if (element.tag == GUMBO_TAG_META && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                const GumboAttribute* charset = gumbo_get_attribute(&element.attributes, "charset");
                const GumboAttribute* pragma = gumbo_get_attribute(&element.attributes, "http-equiv");
                const GumboAttribute* content = gumbo_get_attribute(&element.attributes, "content");
                found = charset != nullptr && html_meta_encoding(charset->value, encoding);
                if (!found && pragma != nullptr && content != nullptr &&
                    lower(pragma->value) == "content-type")
                    found = html_meta_encoding(meta_content_label(lower(content->value)), encoding);
            }
        } else if (node->type != GUMBO_NODE_DOCUMENT) {
            continue;
        }
        for (unsigned int i = children->length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    gumbo_destroy_output(&options, output);
    return found;
}

std::string page_utf8(const std::string& page) {
    const page_reading reading = sniff_page(page.data(), page.size());
    const std::string first = decoded_page(page, reading);
    web_encoding named = reading.encoding;
    if (reading.certain || !tree_meta(first, named) || named == reading.encoding)
        return first;
    return decoded_page(page, page_reading{named, true, 0});
}

// The two trees alike, or the first node where they part said on standard
// error before the check fails.
void expect_same_items(const tree_items& ours, const tree_items& gumbo) {
    for (size_t i = 0; i < ours.size() || i < gumbo.size(); ++i) {
        if (i < ours.size() && i < gumbo.size() && ours[i] == gumbo[i])
            continue;
        for (const auto& [who, items] : {std::make_pair("ours", &ours), std::make_pair("Gumbo's", &gumbo)})
            if (i < items->size())
                std::fprintf(stderr, "%s node %zu: %s [%s] %zu %s\n", who, i,
                             (*items)[i].kind.c_str(), (*items)[i].name_or_text.c_str(),
                             (*items)[i].attributes, (*items)[i].uri.c_str());
        break;
    }
    FUZZ_CHECK(ours == gumbo);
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

    // The oracle's UTF-8: the page as sniffed and decoded, and decoded again
    // where a <meta> of Gumbo's own tree names another encoding; each
    // decoding held against the reference, where there is one.
    const std::string utf8 = page_utf8(page);
    FUZZ_CHECK(loaded);
    expect_same_items(tree_items_of(doc), gumbo_items(utf8, trim));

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
        expect_same_items(tree_items_of(from_argument), gumbo_items(text, trim));

        pugi::xml_document from_stdin;
        load_as(from_stdin, given(source_kind::stdin_text, text), options);
    }
    return 0;
}
