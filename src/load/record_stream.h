// A document read as it streams, for answering it one record at a time:
// expat finds each element's start and end, and the reader keeps the bytes
// of the element its caller captures (a record) exactly as they came, for
// pugixml to parse alone. Only the bytes of the record being captured and
// of the token being read are held, whatever the document's size.
#ifndef ZELKIN_LOAD_RECORD_STREAM_H
#define ZELKIN_LOAD_RECORD_STREAM_H

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Where a document's bytes come from, a block at a time.
class byte_input {
public:
    virtual ~byte_input() = default;
    // Reads up to `room` bytes into `into`: how many, 0 at the end. False
    // when the read failed.
    virtual bool read(char* into, size_t room, size_t& got) = 0;
};

// What the stream reports as it reads. Both are called from inside the
// reading; either may capture, or stop the reading.
class element_handler {
public:
    virtual ~element_handler() = default;
    // An element's start tag and its name, their bytes as written; the
    // attributes as expat gives them, names and values in turn.
    virtual void element_start(std::string_view tag, std::string_view name,
                               const char* const* attributes) = 0;
    virtual void element_end() = 0;
};

// Why a stream stopped before its end.
struct stream_fault {
    // pugixml's status for a fault of the same kind, or status_io_error for
    // a read that failed, with the words of the fault: pugixml's where the
    // kind is one pugixml reports, else expat's.
    pugi::xml_parse_status status = pugi::status_ok;
    std::string description;
    size_t line = 0;    // from 1
    size_t column = 0;  // from 1, in characters
    // The bytes of the fault's line up to the fault and a little after, as
    // far as they are still held, and where the fault stands in them.
    std::string line_text;
    size_t offset_in_line = 0;
    bool line_cut_before = false;
};

class record_stream {
public:
    explicit record_stream(element_handler& handler);
    ~record_stream();
    record_stream(const record_stream&) = delete;
    record_stream& operator=(const record_stream&) = delete;

    // Reads `head` (bytes already read from `input`), then `input` to its
    // end or until stop(). False on a fault, which fault() tells; a stop is
    // no fault.
    bool run(std::string_view head, byte_input& input);
    void stop();
    const stream_fault& fault() const;

    // From element_start: begins keeping the bytes from this start tag on.
    void begin_capture();
    // From element_end: the bytes kept, through this end tag; kept no more.
    // Valid until the handler returns.
    std::string_view end_capture();
    bool capturing() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

#endif
