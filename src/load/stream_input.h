// Where reading by record takes a document's bytes from, a block at a
// time: bytes in memory, a file or a pipe, and a document in another
// encoding than UTF-8 handed on in UTF-8 as it streams.
#ifndef ZELKIN_LOAD_STREAM_INPUT_H
#define ZELKIN_LOAD_STREAM_INPUT_H

#include "load/load.h"
#include "load/record_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class memory_input : public byte_input {
public:
    explicit memory_input(std::string_view bytes) : rest_(bytes) {}
    bool read(char* into, size_t room, size_t& got) override;

private:
    std::string_view rest_;
};

class file_input : public byte_input {
public:
    explicit file_input(std::FILE* file) : file_(file) {}
    bool read(char* into, size_t room, size_t& got) override;
    int error_number = 0;  // errno of a read that failed

private:
    std::FILE* file_;
};

// A document in another encoding than UTF-8, handed on in UTF-8 as it
// streams: decoded as pugixml decodes the encodings it reads itself, or
// converted by the document's legacy converter, a block at a time, so that
// memory holds a block whatever the document's size. A byte that the
// converter refuses ends the reading, as a failed read would, and
// refused() says so.
class decoding_input : public byte_input {
public:
    // `reading` as probe_reading found it; `declared`, the encoding's name
    // as the declaration gives it, for the explanation of a refused byte.
    decoding_input(byte_input& raw, document_reading reading, std::string declared);

    // The UTF-8 of `head`, the bytes already read from `raw`; what makes no
    // whole character yet waits for the bytes after it.
    std::string decode_head(const std::string& head);

    // What was decoded before a refused byte is handed on first; the read
    // after it fails.
    bool read(char* into, size_t room, size_t& got) override;

    bool refused() const { return refused_; }
    // The offset of the refused byte in the document, from 0.
    uint64_t refused_at() const { return refused_at_; }
    const std::string& declared_encoding() const { return declared_; }

private:
    void decode(bool last);

    byte_input& raw_;
    document_reading reading_;
    std::string declared_;
    std::string pending_;  // bytes read that make no whole character yet
    std::string ready_;    // UTF-8 not yet handed on, from ready_at_
    size_t ready_at_ = 0;
    uint64_t consumed_ = 0;
    bool ended_ = false;
    bool refused_ = false;
    uint64_t refused_at_ = 0;
};

// The bytes at the head of an input that tell its encoding: the first
// block, read on until a declaration's '?' or the end, as pugixml probes.
// False when a read failed.
bool read_head(byte_input& input, std::string& head);

// Whether a document that starts with `head` is UTF-8 as pugixml reads it:
// no other encoding, no converter.
bool reads_as_utf8(const std::string& head);

#endif
