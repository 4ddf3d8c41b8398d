#include "text/text_place.h"

#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

bool is_line_end(char byte) {
    return byte == '\n' || byte == '\r';
}

// Whether the byte at `p`, in the line [begin, end), starts a character:
// every byte does but one that continues a well-formed sequence begun
// within reach before it.
bool starts_character(const char* begin, const char* end, const char* p) {
    if (!utf8::is_continuation(static_cast<unsigned char>(*p)))
        return true;
    for (const char* q = p; q != begin && p - q < 3;) {
        --q;
        if (utf8::is_continuation(static_cast<unsigned char>(*q)))
            continue;
        const size_t length = utf8::well_formed_length(q, static_cast<size_t>(end - q));
        return static_cast<size_t>(p - q) >= length;
    }
    return true;
}

// Characters that begin in [from, end), the line beginning at `begin`.
size_t characters_in(const char* begin, const char* from, const char* end) {
    size_t count = 0;
    for (const char* p = from; p != end; ++p)
        count += starts_character(begin, end, p) ? 1 : 0;
    return count;
}

// Where the character `count` characters after the one at `from` begins, or
// `end`.
const char* forward(const char* begin, const char* from, const char* end, size_t count) {
    const char* p = from;
    for (; p != end && count > 0; --count) {
        ++p;
        while (p != end && !starts_character(begin, end, p))
            ++p;
    }
    return p;
}

// Where the character `count` characters before the one at `from` begins,
// never before `begin` (the line ends at `end`).
const char* backward(const char* begin, const char* end, const char* from, size_t count) {
    const char* p = from;
    for (; p != begin && count > 0; --count) {
        --p;
        while (p != begin && !starts_character(begin, end, p))
            --p;
    }
    return p;
}

// Sets the column and the excerpt for the byte `at` of the line [begin, end).
// Only the characters up to the window's end are counted after `at`.
void excerpt_around(const char* begin, const char* end, const char* at, error_explanation& where) {
    // An offset inside a character is that character's place.
    const char* start_of_column = at;
    while (start_of_column != begin && start_of_column != end &&
           !starts_character(begin, end, start_of_column))
        --start_of_column;
    const size_t column = characters_in(begin, begin, start_of_column) + 1;
    // The characters from the column's on, counted no further than needed.
    const char* counted_to = forward(begin, start_of_column, end, LONGEST_EXCERPT + 1);
    const size_t from_column = characters_in(begin, start_of_column, counted_to);
    const size_t line_characters = column - 1 + from_column;  // at least the window, when cut

    size_t first = 1;  // the window's first and last characters
    size_t last = line_characters;
    if (line_characters > LONGEST_EXCERPT) {
        first = column > LONGEST_EXCERPT / 2 ? column - LONGEST_EXCERPT / 2 : 1;
        last = first + LONGEST_EXCERPT - 1;
        // Near the line's end the window reaches back further.
        if (last > line_characters) {
            first = line_characters - LONGEST_EXCERPT + 1;
            last = line_characters;
        }
    }
    // The column is at most one past the last character, so last + 1 >= column.
    const char* window_begin = backward(begin, end, start_of_column, column - first);
    const char* window_end = forward(begin, start_of_column, end, last + 1 - column);
    where.column = column;
    where.excerpt.assign(window_begin, static_cast<size_t>(window_end - window_begin));
    where.excerpt_column = column - first + 1;
    where.cut_before = first > 1;
    where.cut_after = last < line_characters;
}

// The first `byte` in [from, to), or null.
const char* find_byte(const char* from, const char* to, char byte) {
    return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(to - from)));
}

// The first line end in [from, limit), or limit.
const char* next_line_end(const char* from, const char* limit) {
    const char* p = from;
    while (p != limit && !is_line_end(*p))
        ++p;
    return p;
}

}  // namespace

void place_in_document(const char* text, size_t size, size_t offset, error_explanation& where) {
    offset = std::min(offset, size);
    // The LF of a CR LF ends the CR's line.
    if (offset > 0 && offset < size && text[offset] == '\n' && text[offset - 1] == '\r')
        --offset;
    size_t line = 1;
    size_t line_start = 0;
    const char* const at = text + offset;
    for (const char* lf = text; (lf = find_byte(lf, at, '\n')) != nullptr; ++lf) {
        ++line;
        line_start = static_cast<size_t>(lf - text) + 1;
    }
    // A CR that no LF follows ends a line of its own.
    for (const char* cr = text; (cr = find_byte(cr, at, '\r')) != nullptr; ++cr) {
        if (cr + 1 != text + size && cr[1] == '\n')
            continue;
        ++line;
        line_start = std::max(line_start, static_cast<size_t>(cr - text) + 1);
    }
    static const char BOM[] = "\xEF\xBB\xBF";
    if (line_start == 0 && size >= 3 && std::memcmp(text, BOM, 3) == 0) {
        line_start = 3;
        offset = std::max<size_t>(offset, 3);
    }
    // Enough of the rest of the line for any window: each character is four
    // bytes at most.
    const size_t scan = std::min(size - offset, 4 * (LONGEST_EXCERPT + 2));
    const char* line_end = next_line_end(text + offset, text + offset + scan);
    where.line = line;
    excerpt_around(text + line_start, line_end, text + offset, where);
}

void place_in_query(std::string_view query, size_t offset, error_explanation& where) {
    const char* begin = query.data();
    const char* end = begin + query.size();
    excerpt_around(begin, end, begin + std::min(offset, query.size()), where);
    for (char& c : where.excerpt) {
        if (is_line_end(c))
            c = ' ';
    }
}
