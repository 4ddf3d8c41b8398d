// The pass that finds the bytes that are no XML character before expat sees
// them. Every byte of a document read by record goes through it, so the
// usual case, a block with nothing to replace, is told by a quick look: a
// state machine over the bytes, with no branch that depends on them, which
// only says whether the block needs the closer look that replaces.
#include "load/expat_bytes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The length of the UTF-8 sequence that XML allows as a character at
// `p` (of `n` bytes): 0 for bytes that are no such character, -1 for a
// sequence that may yet be completed by the bytes that follow.
int xml_char_length(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    int length = 0;
    uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= n)
            return -1;
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool refused = (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF ||
                         code > 0x10FFFF;
    return overlong || refused ? 0 : length;
}

}  // namespace

size_t bytes_for_expat_one_by_one(const char* in, size_t n, bool final, std::string& out,
                                  bool& changed) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    changed = false;
    size_t i = 0;
    while (i < n) {
        if (p[i] >= 0x20 && p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = xml_char_length(p + i, n - i);
        if (length > 0) {
            i += static_cast<size_t>(length);
            continue;
        }
        if (length < 0 && !final)
            return i;
        if (!changed) {
            out.assign(in, n);
            changed = true;
        }
        out[i++] = 'x';
    }
    return n;
}

namespace {

// The quick look's machine, as a table of one word for each byte value: the
// word holds, for each state, the state that the byte leads to, six bits at
// the state's own offset, so that a step is a load that does not wait on
// the state and a shift. The state is that offset. A state that no byte of
// the row leads from goes to `refused`, at 0, where every byte stays.
// U+FFFE and U+FFFF are left to a search of their own (for 0xEF), so that
// the states fit in one word.
enum : unsigned {
    refused = 0,
    between = 6,    // between characters
    need_one = 12,  // continuation bytes still to come
    need_two = 18,
    need_three = 24,
    after_e0 = 30,  // a continuation byte from 0xA0 to come, then one more
    after_ed = 36,  // one to 0x9F (no surrogate), then one more
    after_f0 = 42,  // one from 0x90, then two more
    after_f4 = 48,  // one to 0x8F (to U+10FFFF), then two more
};

constexpr uint64_t leads(unsigned from, unsigned to) {
    return uint64_t{to} << from;
}

constexpr std::array<uint64_t, 256> make_steps() {
    std::array<uint64_t, 256> steps{};
    for (unsigned b = 0; b < 256; ++b) {
        uint64_t row = 0;
        if (b < 0x80) {
            if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r')
                row = leads(between, between);
        } else if (b < 0xC0) {
            row = leads(need_one, between) | leads(need_two, need_one) |
                  leads(need_three, need_two);
            row |= b >= 0xA0 ? leads(after_e0, need_one) : leads(after_ed, need_one);
            row |= b >= 0x90 ? leads(after_f0, need_two) : leads(after_f4, need_two);
        } else if (b >= 0xC2 && b <= 0xDF) {
            row = leads(between, need_one);
        } else if (b == 0xE0) {
            row = leads(between, after_e0);
        } else if (b == 0xED) {
            row = leads(between, after_ed);
        } else if (b >= 0xE1 && b <= 0xEF) {
            row = leads(between, need_two);
        } else if (b == 0xF0) {
            row = leads(between, after_f0);
        } else if (b >= 0xF1 && b <= 0xF3) {
            row = leads(between, need_three);
        } else if (b == 0xF4) {
            row = leads(between, after_f4);
        }
        steps[b] = row;
    }
    return steps;
}

constexpr std::array<uint64_t, 256> STEPS = make_steps();

constexpr size_t LOOK_CLOSER = SIZE_MAX;

// How many bytes at the end of the `n` at `p` are the start of a sequence
// left for the next block, when nothing needs replacing; LOOK_CLOSER when
// something may.
size_t quick_look(const unsigned char* p, size_t n, bool final) {
    uint64_t state = between;
    size_t i = 0;
    // Four steps to a turn: the loads run ahead of the shifts.
    for (; i + 4 <= n; i += 4) {
        state = STEPS[p[i]] >> (state & 63);
        state = STEPS[p[i + 1]] >> (state & 63);
        state = STEPS[p[i + 2]] >> (state & 63);
        state = STEPS[p[i + 3]] >> (state & 63);
    }
    for (; i < n; ++i)
        state = STEPS[p[i]] >> (state & 63);
    state &= 63;
    if (state == refused)
        return LOOK_CLOSER;
    // U+FFFE and U+FFFF are 0xEF 0xBF 0xBE and 0xEF 0xBF 0xBF; a 0xEF too
    // near the end to tell is looked at closer.
    const unsigned char* const end = p + n;
    for (const unsigned char* e = p;
         (e = static_cast<const unsigned char*>(std::memchr(e, 0xEF, end - e))) != nullptr; ++e) {
        if (end - e < 3 || (e[1] == 0xBF && e[2] >= 0xBE))
            return LOOK_CLOSER;
    }
    if (state == between)
        return 0;
    if (final)
        return LOOK_CLOSER;
    // The sequence left open: its lead byte and the continuation bytes after
    // it, three at most.
    size_t held = 1;
    while (held < n && (p[n - held] & 0xC0) == 0x80)
        ++held;
    return held;
}

// How far a reference is looked for after its '&': a longer one is taken
// for text, which costs expat nothing (it expands no entity here).
constexpr size_t LONGEST_REFERENCE = 64;

bool is_name_start(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool is_name_byte(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

enum class ampersand { reference, text, undecided };

// Whether the character reference of these digits names a code point that
// XML leaves out of its characters but pugixml expands all the same (a
// control character, U+FFFE, U+FFFF), where expat refuses the document.
// The references that pugixml refuses too (to NUL, a surrogate, past
// U+10FFFF) stay references, for expat to place the fault.
bool expands_but_expat_refuses(const unsigned char* digits, size_t count, bool hex) {
    uint32_t value = 0;
    for (size_t i = 0; i < count && value <= 0x10FFFF; ++i) {
        const unsigned char c = digits[i];
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
    }
    const bool control = value >= 1 && value < 0x20 && value != '\t' && value != '\n' &&
                         value != '\r';
    return control || value == 0xFFFE || value == 0xFFFF;
}

// What the '&' at `p` (of `n` bytes) begins, as XML's grammar reads it: a
// reference (`&name;`, `&#digits;`, `&#xhex;`), or text, which pugixml
// takes as it stands and expat would refuse; undecided when the bytes end
// first.
ampersand classify_ampersand(const unsigned char* p, size_t n) {
    const size_t reach = n < LONGEST_REFERENCE ? n : LONGEST_REFERENCE;
    size_t i = 1;
    bool (*is_digit)(unsigned char) = is_name_byte;
    if (i < reach && p[i] == '#') {
        ++i;
        const bool hex = i < reach && p[i] == 'x';
        i += hex ? 1 : 0;
        is_digit = hex ? is_hex_digit : [](unsigned char c) { return c >= '0' && c <= '9'; };
    } else if (i < reach && !is_name_start(p[i])) {
        return ampersand::text;
    }
    const size_t first = i;
    while (i < reach && is_digit(p[i]))
        ++i;
    if (i == reach)
        return reach == LONGEST_REFERENCE ? ampersand::text : ampersand::undecided;
    if (p[i] != ';' || i == first)
        return ampersand::text;
    if (is_digit == is_name_byte)
        return ampersand::reference;
    return expands_but_expat_refuses(p + first, i - first, p[2] == 'x') ? ampersand::text
                                                                         : ampersand::reference;
}

// Shows expat each '&' of the `count` bytes given that begins no reference
// as a letter; returns how many bytes are given, fewer when one at the end
// cannot be told yet.
size_t mask_text_ampersands(const char* in, size_t n, size_t count, bool final,
                            std::string& out, bool& changed) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    for (const void* at = std::memchr(in, '&', count); at != nullptr;) {
        const size_t i = static_cast<size_t>(static_cast<const char*>(at) - in);
        const ampersand what = classify_ampersand(p + i, n - i);
        if (what == ampersand::undecided && !final)
            return i;
        if (what != ampersand::reference) {
            if (!changed) {
                out.assign(in, n);
                changed = true;
            }
            out[i] = 'x';
        }
        at = i + 1 < count ? std::memchr(in + i + 1, '&', count - i - 1) : nullptr;
    }
    return count;
}

}  // namespace

size_t bytes_for_expat(const char* in, size_t n, bool final, std::string& out, bool& changed) {
    const size_t held = quick_look(reinterpret_cast<const unsigned char*>(in), n, final);
    size_t count = 0;
    if (held == LOOK_CLOSER) {
        count = bytes_for_expat_one_by_one(in, n, final, out, changed);
    } else {
        changed = false;
        count = n - held;
    }
    return mask_text_ampersands(in, n, count, final, out, changed);
}
