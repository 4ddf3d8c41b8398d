// HTML pages: parsed by Gumbo, an HTML5 parser that builds the tree as
// browsers do, and that tree copied into a pugixml document, which every
// query then reads as it reads an XML document.
#include "load/load.h"

#include "text/html_encoding.h"
#include "text/utf8.h"

#include <gumbo.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using block_ptr = std::unique_ptr<char, void (*)(void*)>;

// Gumbo never looks at what its allocator returns, so running out of
// memory while parsing is the std::bad_alloc that the engine's callers
// already expect; what Gumbo had allocated is then left to the process's
// end.
void* gumbo_allocate(void*, size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr && size != 0)
        throw std::bad_alloc();
    return block;
}

void gumbo_deallocate(void*, void* block) {
    std::free(block);
}

// The largest page that Gumbo reads: it counts offsets in 32 bits.
constexpr size_t MAX_PAGE_BYTES = UINT_MAX;

const char PAGE_TOO_LARGE[] = "HTML page too large (4 GiB or more)";

// pugixml's blanks, which its own loads trim and take for whitespace-only
// text.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text without its leading and trailing blanks, as parse_trim_pcdata
// leaves it.
std::string trimmed_text(const char* text) {
    const char* end = text + std::strlen(text);
    while (text < end && is_blank(*text))
        ++text;
    while (end > text && is_blank(end[-1]))
        --end;
    return std::string(text, end);
}

// The value with its blanks trimmed and each inner run of them made one
// blank, as parse_wnorm_attribute leaves it.
std::string normalized_value(const char* value) {
    std::string out;
    bool pending_blank = false;
    for (; *value != '\0'; ++value) {
        if (is_blank(*value)) {
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank)
            out += ' ';
        pending_blank = false;
        out += *value;
    }
    return out;
}

// Characters that Gumbo's input reader replaces with U+FFFD although a
// browser's tree keeps them: controls but NUL and whitespace, and
// noncharacters. A page that holds any reaches Gumbo with each of them as a
// stand-in from plane 16's private use area, which Gumbo keeps, and the
// copy puts them back. A character of the stand-ins' own range in the page
// is written as the escape stand-in and itself.
constexpr uint32_t STAND_IN_BASE = 0x10FE00;
constexpr uint32_t STAND_IN_COUNT = 126;
constexpr uint32_t STAND_IN_ESCAPE = STAND_IN_BASE + STAND_IN_COUNT;

// The stand-in's number of a character that Gumbo replaces, or -1.
int stand_in_number(uint32_t c) {
    if (c >= 0x1 && c <= 0x8)
        return static_cast<int>(c - 0x1);
    if (c == 0xB)
        return 8;
    if (c >= 0xE && c <= 0x1F)
        return static_cast<int>(9 + c - 0xE);
    if (c >= 0x7F && c <= 0x9F)
        return static_cast<int>(27 + c - 0x7F);
    if (c >= 0xFDD0 && c <= 0xFDEF)
        return static_cast<int>(60 + c - 0xFDD0);
    if ((c & 0xFFFE) == 0xFFFE)
        return static_cast<int>(92 + 2 * (c >> 16) + (c & 1));
    return -1;
}

uint32_t stood_in_for(uint32_t number) {
    if (number < 8)
        return 0x1 + number;
    if (number == 8)
        return 0xB;
    if (number < 27)
        return 0xE + number - 9;
    if (number < 60)
        return 0x7F + number - 27;
    if (number < 92)
        return 0xFDD0 + number - 60;
    return ((number - 92) / 2) << 16 | 0xFFFE | ((number - 92) & 1);
}

bool in_stand_in_range(uint32_t c) {
    return c >= STAND_IN_BASE && c <= STAND_IN_ESCAPE;
}

// Whether the byte can begin a character that needs a stand-in (or is one).
bool may_need_stand_in(unsigned char byte) {
    return (byte < 0x20 && byte != 0 && byte != '\t' && byte != '\n' && byte != '\f' &&
            byte != '\r') ||
           byte == 0x7F || byte == 0xC2 || byte == 0xEF || byte >= 0xF0;
}

// The character at `at`, when it needs a stand-in.
bool needs_stand_in_at(const char* text, size_t size, size_t at, utf8::character& c) {
    if (!may_need_stand_in(static_cast<unsigned char>(text[at])))
        return false;
    c = utf8::decode(text + at, size - at);
    return c.well_formed && (stand_in_number(c.code_point) >= 0 || in_stand_in_range(c.code_point));
}

bool needs_stand_ins(const char* text, size_t size) {
    utf8::character c;
    for (size_t at = 0; at < size; ++at)
        if (needs_stand_in_at(text, size, at, c))
            return true;
    return false;
}

std::string with_stand_ins(const char* text, size_t size) {
    std::string out;
    out.reserve(size + size / 8);
    char buffer[8];
    size_t at = 0;
    while (at < size) {
        utf8::character c;
        if (!needs_stand_in_at(text, size, at, c)) {
            out += text[at++];
            continue;
        }
        const int number = stand_in_number(c.code_point);
        if (number < 0)
            out.append(buffer, utf8::put(buffer, STAND_IN_ESCAPE) - buffer);
        const uint32_t written =
            number >= 0 ? STAND_IN_BASE + static_cast<uint32_t>(number) : c.code_point;
        out.append(buffer, utf8::put(buffer, written) - buffer);
        at += c.length;
    }
    return out;
}

// `text` with its stand-ins put back, into `out`; false, and `out`
// untouched, when it holds none.
bool put_back_stand_ins(const char* text, size_t size, std::string& out) {
    const void* first = std::memchr(text, 0xF4, size);
    if (first == nullptr)
        return false;
    out.assign(text, static_cast<const char*>(first));
    size_t at = static_cast<size_t>(static_cast<const char*>(first) - text);
    bool escaped = false;
    while (at < size) {
        const utf8::character c = utf8::decode(text + at, size - at);
        if (c.well_formed && in_stand_in_range(c.code_point) && !escaped) {
            if (c.code_point == STAND_IN_ESCAPE) {
                escaped = true;
            } else {
                char buffer[8];
                out.append(buffer,
                           utf8::put(buffer, stood_in_for(c.code_point - STAND_IN_BASE)) - buffer);
            }
        } else {
            out.append(text + at, c.length);
            escaped = false;
        }
        at += c.length;
    }
    return true;
}

// A tag name as HTML's tokenizer makes it from the page's text: ASCII
// letters in lower case, and a NUL byte the replacement character U+FFFD.
void set_tag_name(std::string& name, const GumboStringPiece& text) {
    name.clear();
    for (size_t i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c == '\0')
            name += "\xEF\xBF\xBD";
        else
            name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

// The element's name as a browser's DOM gives it: HTML's in lower case, and
// SVG's in their own case (linearGradient, foreignObject). Gumbo names the
// elements it knows; the others are named by their start tag's text.
const char* element_name(const GumboElement& element, std::string& scratch) {
    const bool svg = element.tag_namespace == GUMBO_NAMESPACE_SVG;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        const char* name = gumbo_normalized_tagname(element.tag);
        if (svg) {
            const GumboStringPiece piece = {name, std::strlen(name)};
            const char* svg_name = gumbo_normalize_svg_tagname(&piece);
            if (svg_name != nullptr)
                return svg_name;
        }
        return name;
    }
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (svg) {
        const char* svg_name = gumbo_normalize_svg_tagname(&piece);
        if (svg_name != nullptr)
            return svg_name;
    }
    set_tag_name(scratch, piece);
    return scratch.c_str();
}

// An attribute's name with the prefix that HTML gives the xlink, xml and
// xmlns attributes of SVG and MathML, whose local name alone Gumbo keeps.
const char* attribute_name(const GumboAttribute& attribute, std::string& scratch) {
    const char* prefix = nullptr;
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: prefix = "xlink:"; break;
    case GUMBO_ATTR_NAMESPACE_XML: prefix = "xml:"; break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        if (std::strcmp(attribute.name, "xmlns") != 0)
            prefix = "xmlns:";
        break;
    default: break;
    }
    if (prefix == nullptr)
        return attribute.name;
    scratch.assign(prefix);
    scratch += attribute.name;
    return scratch.c_str();
}

// The namespace that HTML's tree construction puts an element in.
const char* namespace_uri(GumboNamespaceEnum element_namespace) {
    switch (element_namespace) {
    case GUMBO_NAMESPACE_SVG: return "http://www.w3.org/2000/svg";
    case GUMBO_NAMESPACE_MATHML: return "http://www.w3.org/1998/Math/MathML";
    default: return "http://www.w3.org/1999/xhtml";
    }
}

// Whether an element must declare its namespace as the default one: the
// document element, and each element whose namespace is not its parent's.
bool declares_namespace(const GumboElement& element, const GumboNode& parent) {
    return parent.type == GUMBO_NODE_DOCUMENT ||
           parent.v.element.tag_namespace != element.tag_namespace;
}

// Gumbo's own release of a tree recurses once per level, which a page nested
// a million deep would overflow; so each node is released here, as Gumbo
// 0.10.1 releases it, right after it has been copied, and the copy's memory
// can take the place of what was released.
void release_attributes(const GumboOptions& options, GumboVector& attributes) {
    for (unsigned int i = 0; i < attributes.length; ++i) {
        auto* attribute = static_cast<GumboAttribute*>(attributes.data[i]);
        options.deallocator(options.userdata, const_cast<char*>(attribute->name));
        options.deallocator(options.userdata, const_cast<char*>(attribute->value));
        options.deallocator(options.userdata, attribute);
    }
    options.deallocator(options.userdata, attributes.data);
    attributes.data = nullptr;
    attributes.length = 0;
}

void release_text(const GumboOptions& options, GumboNode* node) {
    options.deallocator(options.userdata, const_cast<char*>(node->v.text.text));
    options.deallocator(options.userdata, node);
}

// A document or element node whose children were released.
void release_parent(const GumboOptions& options, GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) {
        GumboDocument& document = node->v.document;
        options.deallocator(options.userdata, document.children.data);
        options.deallocator(options.userdata, const_cast<char*>(document.name));
        options.deallocator(options.userdata, const_cast<char*>(document.public_identifier));
        options.deallocator(options.userdata, const_cast<char*>(document.system_identifier));
    } else {
        options.deallocator(options.userdata, node->v.element.children.data);
    }
    options.deallocator(options.userdata, node);
}

// Copies Gumbo's tree into `doc` and releases it, node by node, in document
// order; false when memory ran out in pugixml (the rest of the tree is then
// released without being copied).
class tree_copy {
public:
    tree_copy(const GumboOptions& options, unsigned int parse_options, bool stand_ins)
        : options_(options),
          stand_ins_(stand_ins),
          trim_text_((parse_options & pugi::parse_trim_pcdata) != 0),
          normalize_values_((parse_options & pugi::parse_wnorm_attribute) != 0) {}

    bool copy_and_release(GumboNode* document, pugi::xml_document& doc);
    // Releases the tree without copying it.
    bool release(GumboNode* document, pugi::xml_document& unused) {
        copying_ = false;
        copy_and_release(document, unused);
        return true;
    }

private:
    struct level {
        GumboNode* node;
        pugi::xml_node copy;
        unsigned int next_child;
    };

    void copy_element(GumboNode* node, const GumboNode& parent_node, pugi::xml_node parent);
    void copy_text(const GumboNode* node, pugi::xml_node parent, pugi::xml_node_type type);
    void copy_and_release_text(GumboNode* node, pugi::xml_node parent, pugi::xml_node_type type);

    // What Gumbo gave, with the stand-ins put back when the page had any.
    const char* restored(const char* text, std::string& scratch) {
        if (stand_ins_ && put_back_stand_ins(text, std::strlen(text), scratch))
            return scratch.c_str();
        return text;
    }

    const GumboOptions& options_;
    const bool stand_ins_;
    const bool trim_text_;
    const bool normalize_values_;
    bool copying_ = true;
    std::vector<level> levels_;
    std::string name_scratch_;
    std::string value_scratch_;
    std::string restore_scratch_;
};

// The element's namespace is declared as the default one where it changes,
// so that its name as written still matches while namespace-uri() and bound
// prefixes find the URI; an xmlns attribute of the page's own, which names
// no namespace in HTML, is left out so as not to contradict it. XPath's
// attribute axis shows no declaration.
void tree_copy::copy_element(GumboNode* node, const GumboNode& parent_node,
                             pugi::xml_node parent) {
    GumboElement& element = node->v.element;
    pugi::xml_node copy;
    if (copying_) {
        copy = parent.append_child(restored(element_name(element, name_scratch_), restore_scratch_));
        copying_ = !copy.empty();
    }
    if (copying_ && declares_namespace(element, parent_node)) {
        pugi::xml_attribute declaration = copy.append_attribute("xmlns");
        copying_ = declaration && declaration.set_value(namespace_uri(element.tag_namespace));
    }
    // In source order; Gumbo has dropped each duplicate after the first.
    for (unsigned int i = 0; copying_ && i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const char* name = restored(attribute_name(*attribute, name_scratch_), restore_scratch_);
        if (std::strcmp(name, "xmlns") == 0)
            continue;
        pugi::xml_attribute added = copy.append_attribute(name);
        if (normalize_values_) {
            value_scratch_ = normalized_value(restored(attribute->value, restore_scratch_));
            copying_ = added && added.set_value(value_scratch_.c_str(), value_scratch_.size());
        } else {
            copying_ = added && added.set_value(restored(attribute->value, restore_scratch_));
        }
    }
    release_attributes(options_, element.attributes);
    levels_.push_back({node, copy, 0});
}

void tree_copy::copy_text(const GumboNode* node, pugi::xml_node parent,
                          pugi::xml_node_type type) {
    if (!copying_)
        return;
    const char* text = restored(node->v.text.text, restore_scratch_);
    size_t size = std::strlen(text);
    if (type == pugi::node_pcdata && trim_text_) {
        value_scratch_ = trimmed_text(text);
        if (value_scratch_.empty())
            return;
        text = value_scratch_.c_str();
        size = value_scratch_.size();
    }
    pugi::xml_node copy = parent.append_child(type);
    copying_ = copy && copy.set_value(text, size);
}

void tree_copy::copy_and_release_text(GumboNode* node, pugi::xml_node parent,
                                      pugi::xml_node_type type) {
    copy_text(node, parent, type);
    release_text(options_, node);
}

bool tree_copy::copy_and_release(GumboNode* document, pugi::xml_document& doc) {
    levels_.push_back({document, doc, 0});
    while (!levels_.empty()) {
        level& top = levels_.back();
        GumboVector& children = top.node->type == GUMBO_NODE_DOCUMENT
                                    ? top.node->v.document.children
                                    : top.node->v.element.children;
        if (top.next_child == children.length) {
            release_parent(options_, top.node);
            levels_.pop_back();
            continue;
        }
        auto* child = static_cast<GumboNode*>(children.data[top.next_child++]);
        const pugi::xml_node parent = top.copy;
        switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:  // with its contents, as its children
            copy_element(child, *top.node, parent);  // may move `top`
            break;
        // Text as the page's tree holds it, whitespace alone too: Gumbo's
        // label for it says only how the tokenizer met it (it calls the
        // U+FFFD that replaces a NUL in foreign content whitespace).
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            copy_and_release_text(child, parent, pugi::node_pcdata);
            break;
        case GUMBO_NODE_CDATA:
            copy_and_release_text(child, parent, pugi::node_cdata);
            break;
        default:  // comments
            release_text(options_, child);
            break;
        }
    }
    return copying_;
}

GumboOptions gumbo_options() {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = gumbo_allocate;
    options.deallocator = gumbo_deallocate;
    // Parse errors are not reported, so none is kept.
    options.max_errors = 0;
    return options;
}

load_result page_too_large() {
    load_result failed = parse_status(pugi::status_io_error);
    failed.conversion_failure = PAGE_TOO_LARGE;
    return failed;
}

// Copies Gumbo's `output` into `doc`, or only releases it without `doc`,
// node by node, then lets Gumbo release what is left.
load_result finish_page(const GumboOptions& options, GumboOutput* output,
                        pugi::xml_document* doc, unsigned int parse_options, bool stand_ins) {
    // Allocated before the copy, so that nothing is allocated between the
    // copy and Gumbo's release of what is left: the document node that
    // Gumbo then releases in place of the one already released.
    auto* empty_document = static_cast<GumboNode*>(gumbo_allocate(nullptr, sizeof(GumboNode)));
    std::memset(empty_document, 0, sizeof(GumboNode));
    empty_document->type = GUMBO_NODE_DOCUMENT;
    tree_copy copy(options, parse_options, stand_ins);
    pugi::xml_document unused;
    const bool copied = doc != nullptr ? copy.copy_and_release(output->document, *doc)
                                       : copy.release(output->document, unused);
    output->document = empty_document;
    output->root = nullptr;
    gumbo_destroy_output(&options, output);
    if (!copied) {
        if (doc != nullptr)
            doc->reset();
        return parse_status(pugi::status_out_of_memory);
    }
    return parse_status(pugi::status_ok);
}

// Parses the `size` bytes of UTF-8 at `text` into `doc`.
load_result parse_page(pugi::xml_document& doc, const char* text, size_t size,
                       unsigned int parse_options) {
    if (size > MAX_PAGE_BYTES)
        return page_too_large();
    const GumboOptions options = gumbo_options();
    if (needs_stand_ins(text, size)) {
        const std::string stood_in = with_stand_ins(text, size);
        GumboOutput* output = gumbo_parse_with_options(&options, stood_in.data(), stood_in.size());
        return finish_page(options, output, &doc, parse_options, true);
    }
    GumboOutput* output = gumbo_parse_with_options(&options, text, size);
    return finish_page(options, output, &doc, parse_options, false);
}

std::string lower_case(const char* text) {
    std::string lowered = text;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

const char* attribute_value(const GumboElement& element, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute != nullptr ? attribute->value : nullptr;
}

// The encoding that a <meta> of the page's tree names, as tree construction
// meets them, in document order: the first one whose charset, or whose
// content under http-equiv="Content-Type", names an encoding.
bool tree_meta_encoding(const GumboNode* document, web_encoding& encoding) {
    std::vector<const GumboNode*> pending = {document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            children = &element.children;
            if (element.tag == GUMBO_TAG_META && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                const char* charset = attribute_value(element, "charset");
                if (charset != nullptr && html_meta_encoding(charset, encoding))
                    return true;
                const char* pragma = attribute_value(element, "http-equiv");
                const char* content = attribute_value(element, "content");
                if (pragma != nullptr && content != nullptr &&
                    lower_case(pragma) == "content-type" &&
                    html_meta_encoding(meta_content_label(lower_case(content)), encoding))
                    return true;
            }
        } else if (node->type != GUMBO_NODE_DOCUMENT) {
            continue;
        }
        for (unsigned int i = children->length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    return false;
}

// A page given up in `block`: sniffed, decoded, parsed, freed. Where its
// encoding was not certain and a <meta> in its tree names another, the page
// is decoded again in that one, from the start, and parsed again, as a
// browser reads it.
load_result load_page_block(pugi::xml_document& doc, char* block, size_t size,
                            unsigned int parse_options) {
    block_ptr page(block, std::free);
    page_reading reading = sniff_page(block, size);
    const GumboOptions options = gumbo_options();
    for (;;) {
        converted_text converted;
        const conversion_status status = page_text(block, size, reading, converted);
        if (status != conversion_status::converted && status != conversion_status::not_needed) {
            load_result failed = parse_status(pugi::status_io_error);
            failed.conversion_failure = conversion_failure_description(status);
            return failed;
        }
        block_ptr decoded(converted.data, std::free);
        const char* text = decoded ? decoded.get() : block + reading.skip;
        size_t text_size = decoded ? converted.size : size - reading.skip;
        std::string stood_in;
        const bool stand_ins = needs_stand_ins(text, text_size);
        if (stand_ins) {
            stood_in = with_stand_ins(text, text_size);
            decoded.reset();
            text = stood_in.data();
            text_size = stood_in.size();
        }
        if (text_size > MAX_PAGE_BYTES)
            return page_too_large();
        GumboOutput* output = gumbo_parse_with_options(&options, text, text_size);
        web_encoding named = reading.encoding;
        if (!reading.certain && tree_meta_encoding(output->document, named) &&
            named != reading.encoding) {
            finish_page(options, output, nullptr, parse_options, false);
            reading = {named, true, 0};
            continue;
        }
        load_result loaded = finish_page(options, output, &doc, parse_options, stand_ins);
        loaded.bytes = size;
        return loaded;
    }
}

load_result load_page_file(pugi::xml_document& doc, const char* path, unsigned int options,
                           load_notes* notes) {
    size_t size = 0;
    pugi::xml_parse_status failure = pugi::status_io_error;
    char* block = read_document(path, size, failure, notes);
    if (block == nullptr)
        return parse_status(failure);
    return load_page_block(doc, block, size, options);
}

}  // namespace

load_result load_html(pugi::xml_document& doc, const classified_source& source,
                      unsigned int options, load_notes* notes) {
    switch (source.what) {
    case classified_source::kind::text: {
        // UTF-8 already, as every argument is: parsed where it stands.
        const size_t size = std::strlen(source.text);
        load_result loaded = parse_page(doc, source.text, size, options);
        loaded.bytes = size;
        return loaded;
    }
    case classified_source::kind::path:
        return load_page_file(doc, source.text, options, notes);
    case classified_source::kind::bytes:
        return load_page_block(doc, source.bytes, source.size, options);
    }
    return parse_status(pugi::status_io_error);
}
