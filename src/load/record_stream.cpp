#include "load/record_stream.h"

#include "load/expat_bytes.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t BLOCK_BYTES = 1 << 16;

// pugixml's status for a fault of the same kind as expat's `code`, or
// status_ok where pugixml has no such kind. `elements_open`: an element
// was left open when the document ended.
pugi::xml_parse_status same_kind(XML_Error code, bool elements_open, bool any_element) {
    switch (code) {
    case XML_ERROR_TAG_MISMATCH: return pugi::status_end_element_mismatch;
    case XML_ERROR_NO_ELEMENTS:
        if (elements_open)
            return pugi::status_end_element_mismatch;
        return any_element ? pugi::status_ok : pugi::status_no_document_element;
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return pugi::status_bad_cdata;
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return pugi::status_bad_attribute;
    case XML_ERROR_BAD_CHAR_REF: return pugi::status_bad_char_reference;
    case XML_ERROR_NO_MEMORY: return pugi::status_out_of_memory;
    default: return pugi::status_ok;
    }
}

// Whether `c` ends an element's name in its start tag.
bool ends_name(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

}  // namespace

struct record_stream::state {
    explicit state(element_handler& handler_) : handler(handler_) {}
    ~state() {
        if (parser != nullptr)
            XML_ParserFree(parser);
    }

    element_handler& handler;
    XML_Parser parser = nullptr;
    // The bytes given to expat from `window_base` (an offset in the
    // document) on: from the record being captured, or from the end of the
    // last event, so that the token being read is still there.
    std::string window;
    uint64_t window_base = 0;
    uint64_t given = 0;  // how many bytes expat has been given
    std::string cleaned;
    uint64_t last_event_end = 0;
    uint64_t start_tag_end = 0;  // the end of the last start tag
    bool capturing = false;
    uint64_t capture_start = 0;
    int depth = 0;
    bool any_element = false;
    bool stopped = false;
    stream_fault fault;

    uint64_t event_start() const { return static_cast<uint64_t>(XML_GetCurrentByteIndex(parser)); }
    std::string_view bytes(uint64_t from, uint64_t to) const {
        return std::string_view(window).substr(from - window_base, to - from);
    }

    static void on_start(void* data, const XML_Char*, const XML_Char** attributes) {
        state& s = *static_cast<state*>(data);
        const uint64_t start = s.event_start();
        s.start_tag_end = start + static_cast<uint64_t>(XML_GetCurrentByteCount(s.parser));
        s.last_event_end = s.start_tag_end;
        ++s.depth;
        s.any_element = true;
        // The name as written, not as expat was given it.
        const std::string_view tag = s.bytes(start, s.start_tag_end);
        size_t name_end = 1;
        while (name_end < tag.size() && !ends_name(tag[name_end]))
            ++name_end;
        s.handler.element_start(tag, tag.substr(1, name_end - 1), attributes);
    }
    static void on_end(void* data, const XML_Char*) {
        state& s = *static_cast<state*>(data);
        const int count = XML_GetCurrentByteCount(s.parser);
        // An empty element's end is its start tag's event.
        s.last_event_end = count == 0 ? s.start_tag_end : s.event_start() + count;
        --s.depth;
        s.handler.element_end();
    }
    static void on_other(void* data, const XML_Char*, int) {
        state& s = *static_cast<state*>(data);
        const int count = XML_GetCurrentByteCount(s.parser);
        if (count > 0)
            s.last_event_end = s.event_start() + count;
    }

    void create_parser() {
        // The bytes are UTF-8 whatever the declaration says: only such a
        // document is read this way.
        parser = XML_ParserCreate("UTF-8");
        if (parser == nullptr)
            throw std::bad_alloc();
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, on_start, on_end);
        // Text, comments, references and the rest pass here unexpanded, as
        // pugixml leaves references to entities it does not know: an entity
        // holding markup never becomes elements. Only the end of the last
        // event is wanted of them, and only between captures, where it says
        // what to keep: inside one, everything from its start is kept, and
        // the handler is taken away (entities are still not expanded).
        XML_SetDefaultHandler(parser, on_other);
        // As though a DTD outside the document may declare entities, so that
        // a reference to one that is not declared is no fault.
        XML_UseForeignDTD(parser, XML_TRUE);
    }

    // Drops what no later event or capture needs.
    void trim_window() {
        const uint64_t keep_from = std::min(capturing ? capture_start : last_event_end, given);
        if (keep_from <= window_base)
            return;
        const uint64_t drop = std::min<uint64_t>(keep_from - window_base, window.size());
        window.erase(0, drop);
        window_base += drop;
    }

    bool feed(const char* data, size_t size, bool final) {
        window.append(data, size);
        // Bytes held back from the last block come first.
        const size_t from = static_cast<size_t>(given - window_base);
        bool changed = false;
        const size_t count =
            bytes_for_expat(window.data() + from, window.size() - from, final, cleaned, changed);
        given += count;
        const XML_Status status =
            XML_Parse(parser, changed ? cleaned.data() : window.data() + from,
                      static_cast<int>(count), final ? XML_TRUE : XML_FALSE);
        if (status == XML_STATUS_ERROR) {
            if (stopped)
                return true;
            note_fault();
            return false;
        }
        trim_window();
        return true;
    }

    void note_fault() {
        const XML_Error code = XML_GetErrorCode(parser);
        fault.status = same_kind(code, depth > 0, any_element);
        if (fault.status != pugi::status_ok) {
            pugi::xml_parse_result kind;
            kind.status = fault.status;
            fault.description = kind.description();
        } else {
            fault.status = pugi::status_bad_pcdata;
            fault.description = XML_ErrorString(code);
        }
        fault.line = static_cast<size_t>(XML_GetCurrentLineNumber(parser));
        fault.column = static_cast<size_t>(XML_GetCurrentColumnNumber(parser)) + 1;
        const uint64_t at = static_cast<uint64_t>(XML_GetCurrentByteIndex(parser));
        if (at < window_base || at > window_base + window.size())
            return;
        const size_t in_window = static_cast<size_t>(at - window_base);
        const size_t line_end = window.find_first_of("\r\n", in_window);
        const size_t newline = window.find_last_of("\r\n", in_window == 0 ? 0 : in_window - 1);
        const bool found = newline != std::string::npos && in_window > 0;
        const size_t line_start = found ? newline + 1 : 0;
        fault.line_cut_before = !found && window_base > 0;
        fault.line_text = window.substr(
            line_start, (line_end == std::string::npos ? window.size() : line_end) - line_start);
        fault.offset_in_line = in_window - line_start;
    }
};

record_stream::record_stream(element_handler& handler) : state_(new state(handler)) {}

record_stream::~record_stream() = default;

bool record_stream::run(std::string_view head, byte_input& input) {
    state& s = *state_;
    s.create_parser();
    if (!head.empty() && !s.feed(head.data(), head.size(), false))
        return false;
    std::vector<char> block(BLOCK_BYTES);
    while (!s.stopped) {
        size_t got = 0;
        if (!input.read(block.data(), block.size(), got)) {
            pugi::xml_parse_result kind;
            kind.status = pugi::status_io_error;
            s.fault.status = kind.status;
            s.fault.description = kind.description();
            return false;
        }
        if (!s.feed(block.data(), got, got == 0))
            return false;
        if (got == 0)
            break;
    }
    return true;
}

void record_stream::stop() {
    state_->stopped = true;
    XML_StopParser(state_->parser, XML_FALSE);
}

const stream_fault& record_stream::fault() const {
    return state_->fault;
}

void record_stream::begin_capture() {
    state& s = *state_;
    s.capturing = true;
    s.capture_start = s.event_start();
    XML_SetDefaultHandler(s.parser, nullptr);
}

std::string_view record_stream::end_capture() {
    state& s = *state_;
    s.capturing = false;
    XML_SetDefaultHandler(s.parser, state::on_other);
    return s.bytes(s.capture_start, s.last_event_end);
}

bool record_stream::capturing() const {
    return state_->capturing;
}
