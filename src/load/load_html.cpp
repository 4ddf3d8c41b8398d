// HTML pages: parsed by Gumbo, an HTML5 parser that builds the tree as
// browsers do, and that tree copied into a pugixml document, which every
// query then reads as it reads an XML document.
#include "load/load.h"

#include "text/html_encoding.h"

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

bool is_blank_only(const char* text) {
    for (; *text != '\0'; ++text)
        if (!is_blank(*text))
            return false;
    return true;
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
    tree_copy(const GumboOptions& options, unsigned int parse_options)
        : options_(options),
          trim_text_((parse_options & pugi::parse_trim_pcdata) != 0),
          normalize_values_((parse_options & pugi::parse_wnorm_attribute) != 0) {}

    bool copy_and_release(GumboNode* document, pugi::xml_document& doc);

private:
    struct level {
        GumboNode* node;
        pugi::xml_node copy;
        unsigned int next_child;
    };

    void copy_element(GumboNode* node, pugi::xml_node parent);
    void copy_text(const GumboNode* node, pugi::xml_node parent, pugi::xml_node_type type);

    const GumboOptions& options_;
    const bool trim_text_;
    const bool normalize_values_;
    bool copying_ = true;
    std::vector<level> levels_;
    std::string name_scratch_;
    std::string value_scratch_;
};

void tree_copy::copy_element(GumboNode* node, pugi::xml_node parent) {
    GumboElement& element = node->v.element;
    pugi::xml_node copy;
    if (copying_) {
        copy = parent.append_child(element_name(element, name_scratch_));
        copying_ = !copy.empty();
    }
    // In source order; Gumbo has dropped each duplicate after the first.
    for (unsigned int i = 0; copying_ && i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        pugi::xml_attribute added =
            copy.append_attribute(attribute_name(*attribute, name_scratch_));
        if (normalize_values_) {
            value_scratch_ = normalized_value(attribute->value);
            copying_ = added && added.set_value(value_scratch_.c_str(), value_scratch_.size());
        } else {
            copying_ = added && added.set_value(attribute->value);
        }
    }
    release_attributes(options_, element.attributes);
    levels_.push_back({node, copy, 0});
}

void tree_copy::copy_text(const GumboNode* node, pugi::xml_node parent,
                          pugi::xml_node_type type) {
    if (!copying_)
        return;
    const char* text = node->v.text.text;
    size_t size = std::strlen(text);
    if (type == pugi::node_pcdata) {
        if (is_blank_only(text))
            return;
        if (trim_text_) {
            value_scratch_ = trimmed_text(text);
            text = value_scratch_.c_str();
            size = value_scratch_.size();
        }
    }
    pugi::xml_node copy = parent.append_child(type);
    copying_ = copy && copy.set_value(text, size);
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
            copy_element(child, parent);  // may move `top`
            break;
        case GUMBO_NODE_TEXT:
            copy_text(child, parent, pugi::node_pcdata);
            release_text(options_, child);
            break;
        case GUMBO_NODE_CDATA:
            copy_text(child, parent, pugi::node_cdata);
            release_text(options_, child);
            break;
        default:  // comments and whitespace-only text
            release_text(options_, child);
            break;
        }
    }
    return copying_;
}

// Parses the `size` bytes of UTF-8 at `text` into `doc`.
load_result parse_page(pugi::xml_document& doc, const char* text, size_t size,
                       unsigned int parse_options) {
    if (size > MAX_PAGE_BYTES) {
        load_result failed = parse_status(pugi::status_io_error);
        failed.conversion_failure = PAGE_TOO_LARGE;
        return failed;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = gumbo_allocate;
    options.deallocator = gumbo_deallocate;
    // Parse errors are not reported, so none is kept.
    options.max_errors = 0;
    // Allocated first, so that nothing is allocated between the copy and
    // Gumbo's release of what is left: the document node that Gumbo then
    // releases in place of the one already released.
    auto* empty_document = static_cast<GumboNode*>(gumbo_allocate(nullptr, sizeof(GumboNode)));
    std::memset(empty_document, 0, sizeof(GumboNode));
    empty_document->type = GUMBO_NODE_DOCUMENT;
    GumboOutput* output = nullptr;
    try {
        output = gumbo_parse_with_options(&options, text, size);
    } catch (...) {
        gumbo_deallocate(nullptr, empty_document);
        throw;
    }
    tree_copy copy(options, parse_options);
    const bool copied = copy.copy_and_release(output->document, doc);
    output->document = empty_document;
    output->root = nullptr;
    gumbo_destroy_output(&options, output);
    if (!copied) {
        doc.reset();
        return parse_status(pugi::status_out_of_memory);
    }
    return parse_status(pugi::status_ok);
}

// A page given up in `block`: sniffed, made UTF-8, parsed, freed.
load_result load_page_block(pugi::xml_document& doc, char* block, size_t size,
                            unsigned int options) {
    converted_text converted;
    const conversion_status status = html_to_utf8(block, size, converted);
    if (status != conversion_status::converted) {
        load_result failed = parse_status(pugi::status_io_error);
        failed.conversion_failure = conversion_failure_description(status);
        return failed;
    }
    const block_ptr text(converted.data, std::free);
    load_result loaded = parse_page(doc, text.get(), converted.size, options);
    loaded.bytes = size;
    return loaded;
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
