/*
 * Turns the engine's account of an error into the text shown to the user, returning strings and
 * printing nothing itself. The subject of the error picks the form of the first line. Errors
 * placed in a document or a query also get an excerpt with a caret line beneath it, whose blanks
 * are counted from the decoded characters and the two width tables; the other subjects end after
 * the reason.
 */
#include "cli/explain.h"

#include "cli/texts.h"
#include "text/utf8.h"

#include <cstdint>

namespace {

struct code_range {
    uint32_t first;
    uint32_t last;
};

// A linear search with both ends of each range included, so the tables need no particular order.
bool in_ranges(uint32_t code, const code_range* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (code >= ranges[i].first && code <= ranges[i].last)
            return true;
    }
    return false;
}

// Combining marks and zero-width characters: drawn over the character before
// them, or not at all.
const code_range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
};

// The wide characters of the East Asian scripts, the full-width forms and
// the emoji, which a terminal draws two columns wide.
const code_range WIDE[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

size_t terminal_columns(uint32_t code) {
    if (in_ranges(code, ZERO_WIDTH, sizeof ZERO_WIDTH / sizeof ZERO_WIDTH[0]))
        return 0;
    if (in_ranges(code, WIDE, sizeof WIDE / sizeof WIDE[0]))
        return 2;
    return 1;
}

std::string excerpt_lines(const error_explanation& why) {
    const std::string cut = CUT_MARK;
    std::string lines = (why.cut_before ? cut : "") + why.excerpt + (why.cut_after ? cut : "");
    lines += '\n';
    // The column counts within the excerpt alone, so the width of a leading cut mark goes in as
    // indent. With a three-character mark and column 5 after narrow characters, 3 + 4 blanks
    // precede the caret.
    lines += caret_line(why.excerpt, why.excerpt_column, why.cut_before ? cut.size() : 0);
    return lines;
}

}  // namespace

std::string caret_line(const std::string& excerpt, size_t column, size_t indent) {
    std::string line(indent, ' ');
    size_t at = 0;
    // Counting starts at 1 because column 1 has nothing before it. A column past the end leaves
    // the caret just after the last character. For a narrow, a wide and a narrow character, column
    // 3 gives 1 + 2 blanks.
    for (size_t counted = 1; counted < column && at < excerpt.size(); ++counted) {
        const utf8::character character = utf8::decode(excerpt.data() + at, excerpt.size() - at);
        at += character.length;
        const uint32_t code = character.code_point;
        if (code == '\t')
            line += '\t';
        else
            line.append(terminal_columns(code), ' ');
    }
    return line + "^\n";
}

std::string explanation_text(const error_explanation& why, const char* name) {
    using subject = error_explanation::subject;
    std::string text = std::string(PROGRAM_NAME) + ": ";
    switch (why.about) {
    case subject::document:
        text += std::string(name) + ":" + std::to_string(why.line) + ":" +
                std::to_string(why.column) + ": " + why.reason + "\n";
        return text + excerpt_lines(why);
    case subject::query:
    case subject::match_query:
        text += std::string(why.about == subject::query ? QUERY_PLACE : MATCH_QUERY_PLACE) + ":" +
                std::to_string(why.column) + ": " + why.reason + "\n";
        return text + excerpt_lines(why);
    case subject::conversion:
        text += std::string(name) + ": " + why.encoding;
        // Tests whether an offset is present, not its value, so offset 0 is still printed.
        if (why.byte_offset)
            text += std::string(BYTE_OFFSET_PLACE) + std::to_string(*why.byte_offset);
        return text + ": " + why.reason + "\n";
    // Neither has a place in a text to show, so both share the plain form after the switch.
    case subject::file:
    case subject::answer:
        break;
    }
    return text + name + ": " + why.reason + "\n";
}
