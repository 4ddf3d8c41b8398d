// Printing answers: every byte the driver writes on standard output comes
// through here.
#include "cli/output.h"

#include "cli/texts.h"
#include "text/json_escape.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// Keeps the first failure only: it says why the rest failed too.
void note_failure(output& out) {
    if (out.write_errno == 0)
        out.write_errno = errno != 0 ? errno : EIO;
}

void write_text(output& out, const char* text) {
    write_bytes(out, text, std::strlen(text));
}

void write_byte(output& out, char byte) {
    if (std::putc(byte, out.stream) == EOF)
        note_failure(out);
}

// The name and its separator before a record under -H.
void write_name(output& out) {
    if (out.name == nullptr)
        return;
    write_text(out, out.name);
    write_byte(out, out.end == '\0' ? '\0' : '\t');
}

// Records with nothing around them but `end`, gathered into blocks: one
// write a block instead of two a record, which a list of many short values
// would feel.
void write_bare_records(output& out, const answer& result, char end) {
    char block[1 << 16];
    size_t used = 0;
    for (size_t i = 0; i < result.record_count(); ++i) {
        const std::string_view record = result.record(i);
        if (record.size() >= sizeof block - used) {
            write_bytes(out, block, used);
            used = 0;
        }
        if (record.size() >= sizeof block) {
            write_bytes(out, record.data(), record.size());
            write_byte(out, end);
            continue;
        }
        std::memcpy(block + used, record.data(), record.size());
        used += record.size();
        block[used++] = end;
    }
    write_bytes(out, block, used);
}

// Under -j and -H, what comes before each record: the object that names
// its input, opened up to the record's key.
std::string json_record_start(const output& out) {
    std::string start = JSON_FILE_START;
    append_json_string_replacing(start, out.name, out.json_ascii);
    start += out.json_per_match ? JSON_RECORD_KEY : JSON_ANSWER_KEY;
    return start;
}

// Under -j: each record on a line, under -H inside an object that names its
// input.
void write_json_records(output& out, const answer& result) {
    if (out.name == nullptr) {
        write_bare_records(out, result, '\n');
        return;
    }
    const std::string start = json_record_start(out);
    for (size_t i = 0; i < result.record_count(); ++i) {
        const std::string_view record = result.record(i);
        write_bytes(out, start.data(), start.size());
        write_bytes(out, record.data(), record.size());
        write_text(out, JSON_OBJECT_END);
        write_byte(out, '\n');
    }
}

}  // namespace

void set_delimiters(output& out, const char* delim) {
    out.open = delim[0];
    out.close = delim[0] != '\0' && delim[1] != '\0' ? delim[1] : delim[0];
}

// Written as bytes, not through printf, which counts what it writes in an
// int: a record of INT_MAX bytes, the longest the engine hands over, would
// fail with its line feed.
void write_bytes(output& out, const char* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, out.stream) != count)
        note_failure(out);
}

void print_formatted(output& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (std::vfprintf(out.stream, format, args) < 0)
        note_failure(out);
    va_end(args);
}

void print_answer(output& out, const answer& result, bool counted) {
    if (out.json) {
        write_json_records(out, result);
        return;
    }
    const char end = counted && out.name == nullptr ? '\n' : out.end;
    const char open = counted ? '\0' : out.open;
    const char close = counted ? '\0' : out.close;
    if (out.name == nullptr && open == '\0' && close == '\0') {
        write_bare_records(out, result, end);
        return;
    }
    for (size_t i = 0; i < result.record_count(); ++i) {
        const std::string_view record = result.record(i);
        write_name(out);
        if (open != '\0')
            write_byte(out, open);
        write_bytes(out, record.data(), record.size());
        if (close != '\0')
            write_byte(out, close);
        write_byte(out, end);
    }
}

void begin_record(output& out) {
    if (out.json) {
        if (out.name != nullptr) {
            const std::string start = json_record_start(out);
            write_bytes(out, start.data(), start.size());
        }
        return;
    }
    write_name(out);
    if (out.open != '\0')
        write_byte(out, out.open);
}

void end_record(output& out) {
    if (out.json) {
        if (out.name != nullptr)
            write_text(out, JSON_OBJECT_END);
        write_byte(out, '\n');
        return;
    }
    if (out.close != '\0')
        write_byte(out, out.close);
    write_byte(out, out.end);
}

bool flush_output(output& out) {
    if (std::fflush(out.stream) != 0)
        note_failure(out);
    if (out.write_errno == 0 && std::ferror(out.stream))
        out.write_errno = EIO;
    return out.write_errno == 0;
}
