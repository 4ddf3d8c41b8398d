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

// The element around the elements after a document's first, for expat.
const char WRAPPER_START[] = "<zelkin-top>";
const char WRAPPER_END[] = "</zelkin-top>";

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
    // After its root element a document may hold more elements, as the
    // whole tree reads it (records written one after another, a log); expat
    // takes one alone, so from the first that follows, the parser is given
    // the rest inside an element of its own, which no handler sees. An XML
    // declaration among them begins a parser of its own, unwrapped, as a
    // file would. Where the current parser's first byte stands in the
    // document, less the wrapper's bytes; where the document's part of it
    // begins; and the lines before that, and what to add to expat's columns
    // on its first line.
    uint64_t parser_base = 0;
    uint64_t part_start = 0;
    size_t lines_before = 0;
    int64_t column_offset = 0;
    bool wrapped = false;
    bool wrapper_seen = false;
    // How much of the window a parser after another is given at a time,
    // twice as much each time (0: all of it): one that reads only up to a
    // declaration leaves the rest of a block to be read again by the next.
    static constexpr size_t FIRST_REACH = 256;
    size_t reach = 0;

    uint64_t event_start() const {
        return parser_base + static_cast<uint64_t>(XML_GetCurrentByteIndex(parser));
    }
    std::string_view bytes(uint64_t from, uint64_t to) const {
        return std::string_view(window).substr(from - window_base, to - from);
    }

    static void on_start(void* data, const XML_Char*, const XML_Char** attributes) {
        state& s = *static_cast<state*>(data);
        if (s.wrapped && !s.wrapper_seen) {
            s.wrapper_seen = true;
            return;
        }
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
        if (s.wrapped && s.depth == 0)
            return;  // the wrapper's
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
        set_up_parser();
    }

    void set_up_parser() {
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
        return give_window(final);
    }

    // Gives expat the bytes of the window that it has not had yet, and at
    // the document's end the wrapper's end tag.
    bool give_window(bool final) {
        for (;;) {
            // Bytes held back from the last block come first.
            const size_t from = static_cast<size_t>(given - window_base);
            const size_t available = window.size() - from;
            const size_t part = reach == 0 ? available : std::min(available, reach);
            const bool last = final && part == available;
            bool changed = false;
            const size_t count =
                bytes_for_expat(window.data() + from, part, last, cleaned, changed);
            given += count;
            XML_Status status =
                XML_Parse(parser, changed ? cleaned.data() : window.data() + from,
                          static_cast<int>(count), last && !wrapped ? XML_TRUE : XML_FALSE);
            if (status != XML_STATUS_ERROR && last && wrapped)
                status = XML_Parse(parser, WRAPPER_END, sizeof WRAPPER_END - 1, XML_TRUE);
            if (status != XML_STATUS_ERROR && part == available) {
                trim_window();
                return true;
            }
            if (status != XML_STATUS_ERROR) {
                reach *= 2;
                continue;
            }
            if (stopped)
                return true;
            const XML_Error code = XML_GetErrorCode(parser);
            if (depth == 0 && code == XML_ERROR_JUNK_AFTER_DOC_ELEMENT) {
                begin_next_parser(true);
            } else if (depth == 0 && code == XML_ERROR_MISPLACED_XML_PI &&
                       (wrapped || event_start() > part_start)) {
                begin_next_parser(false);
            } else {
                note_fault();
                return false;
            }
        }
    }

    // A parser for the rest of the document from the byte that the last one
    // refused: inside the wrapper, or unwrapped for a declaration there.
    void begin_next_parser(bool wrap) {
        const uint64_t refused = event_start();
        const size_t line = static_cast<size_t>(XML_GetCurrentLineNumber(parser));
        const auto column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser));
        const int64_t refused_column = line == 1 ? column + column_offset : column;
        lines_before += line - 1;
        // The same parser, made new.
        if (!XML_ParserReset(parser, "UTF-8"))
            throw std::bad_alloc();
        set_up_parser();
        wrapped = wrap;
        wrapper_seen = false;
        given = refused;
        part_start = refused;
        const size_t wrapper = wrap ? sizeof WRAPPER_START - 1 : 0;
        parser_base = refused - wrapper;
        column_offset = refused_column - static_cast<int64_t>(wrapper);
        reach = FIRST_REACH;
        if (wrap && XML_Parse(parser, WRAPPER_START, static_cast<int>(wrapper), XML_FALSE) ==
                        XML_STATUS_ERROR)
            throw std::bad_alloc();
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
        const size_t line = static_cast<size_t>(XML_GetCurrentLineNumber(parser));
        const size_t column = static_cast<size_t>(XML_GetCurrentColumnNumber(parser));
        fault.line = lines_before + line;
        const auto expat_column = static_cast<int64_t>(column);
        fault.column =
            static_cast<size_t>((line == 1 ? expat_column + column_offset : expat_column) + 1);
        uint64_t at = parser_base + static_cast<uint64_t>(XML_GetCurrentByteIndex(parser));
        // The wrapper's end tag, refused for an element left open, stands
        // at the document's end.
        const uint64_t at_most = window_base + window.size();
        if (at > at_most) {
            fault.column -= static_cast<size_t>(at - at_most);
            at = at_most;
        }
        if (at < window_base)
            return;
        size_t in_window = static_cast<size_t>(at - window_base);
        // An end tag where no element is open, which expat refuses at its
        // '/': pugixml's mismatch, placed where pugixml places it, at the
        // name.
        if (depth == 0 && fault.status == pugi::status_bad_pcdata && in_window > 0 &&
            window.compare(in_window - 1, 2, "</") == 0) {
            fault.status = pugi::status_end_element_mismatch;
            pugi::xml_parse_result kind;
            kind.status = fault.status;
            fault.description = kind.description();
            ++in_window;
            ++fault.column;
        }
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
