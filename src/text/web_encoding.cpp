// The decoders of the encodings that web pages are written in, each as its
// algorithm stands in the Encoding standard: a state kept between bytes,
// a byte sometimes read again once a sequence turns out ill-formed.
#include "text/web_encoding.h"

#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t REPLACEMENT = utf8::REPLACEMENT_CHARACTER;

// Where decoded characters go: measured first, then written into a block
// of exactly that size.
struct measuring_sink {
    // Counts UTF-8 bytes only; the terminator is added by decode_web. put_length() must agree with
    // utf8::put() for each code point, or the second pass would not fit the block measured here.
    size_t size = 0;
    void put(uint32_t code_point) { size += utf8::put_length(code_point); }
};

struct writing_sink {
    // The next free position, moved on by each put with no bounds test: the block must have been
    // measured by the same decoder over the same bytes.
    char* out;
    void put(uint32_t code_point) { out = utf8::put(out, code_point); }
};

bool in(unsigned int byte, unsigned int low, unsigned int high) {
    return byte >= low && byte <= high;
}

// The table covers the upper half only: byte 0x80 reads entry 0 and byte 0xFF entry 127.
template <class Sink>
void decode_single_byte(const uint16_t* table, const unsigned char* bytes, size_t size,
                        Sink& sink) {
    for (size_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        const uint32_t code_point = byte < 0x80 ? byte : table[byte - 0x80];
        sink.put(code_point != 0 ? code_point : REPLACEMENT);
    }
}

// Bytes from 0x80 up land in the private use area: 0x80 gives U+F780 and 0xFF gives U+F7FF.
template <class Sink>
void decode_x_user_defined(const unsigned char* bytes, size_t size, Sink& sink) {
    for (size_t i = 0; i < size; ++i)
        sink.put(bytes[i] < 0x80 ? bytes[i] : 0xF780 + bytes[i] - 0x80);
}

// Ill-formed input is grouped differently here than in utf8::decode, which takes one byte at a
// time: a sequence cut short gives a single U+FFFD for all its bytes. A byte order mark is not
// removed; it comes out as U+FEFF.
template <class Sink>
void decode_utf8(const unsigned char* bytes, size_t size, Sink& sink) {
    const char* text = reinterpret_cast<const char*>(bytes);
    size_t i = 0;
    while (i < size) {
        const utf8::character c = utf8::decode(text + i, size - i);
        if (c.well_formed) {
            sink.put(c.code_point);
            i += c.length;
            continue;
        }
        // The maximal part of a well-formed sequence that stands there,
        // as a lead byte and the continuation bytes its range allows.
        const unsigned lead = bytes[i];
        // E2 82 41 gives part 2, so one U+FFFD and then "A". E0 80 AF gives part 1 three times,
        // since 80 is below the 0xA0 that E0 asks for, so three U+FFFD.
        size_t part = 1;
        if (in(lead, 0xC2, 0xF4) && i + 1 < size) {
            const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            const size_t needed = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (in(bytes[i + 1], low, high)) {
                part = 2;
                while (part < needed && i + part < size && utf8::is_continuation(bytes[i + part]))
                    ++part;
            }
        }
        sink.put(REPLACEMENT);
        i += part;
    }
}

// Turns the pointer of a four-byte sequence into its code point, or 0 when there is none. Pointers
// from 189000 to 1237575 map straight onto U+10000 to U+10FFFF; lower ones go through the ranges
// table.
uint32_t gb18030_ranges_code_point(uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return 0;
    // This one pointer is answered before the table is searched, so the range around it does not
    // decide it.
    if (pointer == 7457)
        return 0xE7C7;
    if (pointer >= 189000)
        return 0x10000 + pointer - 189000;
    const gb18030_range* end = GB18030_RANGES + GB18030_RANGES_SIZE;
    // Finds the first range that starts after the pointer, which needs the table sorted by
    // pointer. The pointer's distance from the start of the range before it is then added to that
    // range's code point.
    const gb18030_range* range =
        std::upper_bound(GB18030_RANGES, end, pointer,
                         [](uint32_t p, const gb18030_range& r) { return p < r.pointer; });
    --range;  // the last range at or before the pointer: the first starts at 0
    return range->code_point + pointer - range->pointer;
}

// gb18030's decoder, which GBK's is.
// Puts `code_point` unless it is 0, an index's word for no character.
template <class Sink>
bool put_found(Sink& sink, uint32_t code_point) {
    // Nothing is put for 0: the caller learns of it from the result and decides what stands in its
    // place.
    if (code_point != 0)
        sink.put(code_point);
    return code_point != 0;
}

// A lead whose trail, at `i`, makes no character: U+FFFD, and an ASCII
// trail is read again on its own.
template <class Sink>
void refuse_pair(Sink& sink, unsigned byte, size_t& i) {
    // The caller's loop adds one to `i` straight after, so stepping back makes it read the same
    // byte again, now with no lead waiting. A lead came before the trail, so `i` is at least 1 and
    // cannot wrap.
    if (byte < 0x80)
        --i;
    sink.put(REPLACEMENT);
}

// `first`, `second` and `third` are the bytes of a sequence still waiting, filled in that order,
// with 0 for none; no byte stored in them can be 0. The deepest one is tested first, because the
// earlier ones are still set when a later one is.
template <class Sink>
void decode_gb18030(const unsigned char* bytes, size_t size, Sink& sink) {
    unsigned first = 0, second = 0, third = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned byte = bytes[i];
        if (third != 0) {
            if (!in(byte, 0x30, 0x39)) {
                sink.put(REPLACEMENT);
                // For 81 30 81 41 the bad byte is at 3, so `i` becomes 0 and the loop moves it to
                // 1: after U+FFFD, 30 is read as "0" and 81 41 as a two-byte pair.
                i -= 3;  // second, third and this byte are read again
                first = second = third = 0;
                continue;
            }
            // 90 30 81 30 gives 15 * 10 * 126 * 10 = 189000, the first pointer beyond the ranges
            // table, hence U+10000.
            const uint32_t code_point = gb18030_ranges_code_point(
                (((first - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + byte - 0x30);
            first = second = third = 0;
            sink.put(code_point != 0 ? code_point : REPLACEMENT);
            continue;
        }
        if (second != 0) {
            if (in(byte, 0x81, 0xFE)) {
                third = byte;
                continue;
            }
            sink.put(REPLACEMENT);
            // For 81 30 41 this gives U+FFFD, then "0" and "A" on their own.
            i -= 2;  // second and this byte are read again
            first = second = 0;
            continue;
        }
        if (first != 0) {
            if (in(byte, 0x30, 0x39)) {
                second = byte;
                continue;
            }
            const unsigned lead = first;
            first = 0;
            uint32_t code_point = 0;
            if (in(byte, 0x40, 0x7E) || in(byte, 0x80, 0xFE)) {
                // 0x7F is no trail, so the offset grows by one after it to keep pointers dense: 7E
                // gives 62 and 80 gives 63. Each lead has 190 trails, and the largest pointer is
                // 23939, which the index must reach, as no size is tested here.
                const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
                code_point = GB18030_INDEX[(lead - 0x81) * 190 + byte - offset];
            }
            if (!put_found(sink, code_point))
                refuse_pair(sink, byte, i);
            continue;
        }
        if (byte < 0x80)
            sink.put(byte);
        else if (byte == 0x80)
            sink.put(0x20AC);
        else if (byte != 0xFF)
            first = byte;
        else
            sink.put(REPLACEMENT);
    }
    // A sequence cut off by the end gives one U+FFFD, however many of its bytes were waiting.
    if (first != 0 || second != 0 || third != 0)
        sink.put(REPLACEMENT);
}

// The road that Big5, Shift_JIS and EUC-KR share: `single` puts the
// character of a byte read alone and gives 0, or gives the byte back as a
// lead; `pair` puts the character of a lead and its trail, or says there is
// none, and then U+FFFD stands for the lead, and an ASCII trail is read
// again on its own.
template <class Sink, class Single, class Pair>
void decode_lead_trail(const unsigned char* bytes, size_t size, Sink& sink, Single single,
                       Pair pair) {
    // 0 means that no lead is waiting, so `single` must never give back 0 for a byte that is a
    // lead.
    unsigned lead = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned byte = bytes[i];
        if (lead == 0) {
            lead = single(byte);
            continue;
        }
        const unsigned previous = lead;
        // Cleared before the pair is judged, so that a trail read again goes to `single`. In Big5,
        // 81 20 gives U+FFFD and then a blank, while 81 80 gives one U+FFFD for both bytes, as 80
        // is not ASCII.
        lead = 0;
        if (!pair(previous, byte))
            refuse_pair(sink, byte, i);
    }
    if (lead != 0)
        sink.put(REPLACEMENT);
}

// A byte alone of Big5 or EUC-KR: ASCII, a lead from 0x81 to 0xFE, or no
// character.
template <class Sink>
unsigned ascii_or_lead(Sink& sink, unsigned byte) {
    // 0x80 and 0xFF are neither ASCII nor leads, and each becomes U+FFFD.
    if (in(byte, 0x81, 0xFE))
        return byte;
    sink.put(byte < 0x80 ? byte : REPLACEMENT);
    return 0;
}

template <class Sink>
void decode_big5(const unsigned char* bytes, size_t size, Sink& sink) {
    const auto single = [&sink](unsigned byte) { return ascii_or_lead(sink, byte); };
    const auto pair = [&sink](unsigned lead, unsigned byte) {
        if (!in(byte, 0x40, 0x7E) && !in(byte, 0xA1, 0xFE))
            return false;
        // Trails come in two runs, and the second offset closes the gap between them: 7E gives 62
        // and A1 gives 63, so each lead has 157 pointers.
        const unsigned offset = byte < 0x7F ? 0x40 : 0x62;
        const size_t pointer = (lead - 0x81) * 157 + byte - offset;
        // Four pointers stand for two code points each.
        if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) {
            // The first test picks the letter, the second its combining mark. 88 62 is 7 * 157 +
            // 34 = 1133, so U+00CA U+0304; 88 A3 is 1164, so U+00EA U+0304.
            sink.put(pointer < 1164 ? 0x00CA : 0x00EA);
            sink.put(pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C);
            return true;
        }
        return put_found(sink, pointer < BIG5_SIZE ? BIG5_INDEX[pointer] : 0);
    };
    decode_lead_trail(bytes, size, sink, single, pair);
}

// `lead` holds 8E, 8F or the first byte of a pair. After 8F the next byte replaces it as the lead,
// and `jis0212` remembers that the pair belongs to the other index.
template <class Sink>
void decode_euc_jp(const unsigned char* bytes, size_t size, Sink& sink) {
    unsigned lead = 0;
    bool jis0212 = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned byte = bytes[i];
        if (lead == 0x8E && in(byte, 0xA1, 0xDF)) {
            lead = 0;
            // A1 gives U+FF61 and DF gives U+FF9F.
            sink.put(0xFF61 - 0xA1 + byte);
            continue;
        }
        if (lead == 0x8F && in(byte, 0xA1, 0xFE)) {
            jis0212 = true;
            lead = byte;
            continue;
        }
        if (lead != 0) {
            const unsigned previous = lead;
            lead = 0;
            uint32_t code_point = 0;
            // A waiting 8E or 8F that its next byte did not suit fails this test too: 8E 41 gives
            // U+FFFD, and then "A" is read again.
            if (in(previous, 0xA1, 0xFE) && in(byte, 0xA1, 0xFE)) {
                const size_t pointer = (previous - 0xA1) * 94 + byte - 0xA1;
                if (jis0212)
                    code_point = pointer < JIS0212_SIZE ? JIS0212_INDEX[pointer] : 0;
                else
                    code_point = pointer < JIS0208_SIZE ? JIS0208_INDEX[pointer] : 0;
            }
            // Must be reset whether or not the pair made a character, or the next pair would be
            // looked up in JIS0212_INDEX.
            jis0212 = false;
            if (!put_found(sink, code_point))
                refuse_pair(sink, byte, i);
            continue;
        }
        if (byte < 0x80)
            sink.put(byte);
        else if (byte == 0x8E || byte == 0x8F || in(byte, 0xA1, 0xFE))
            lead = byte;
        else
            sink.put(REPLACEMENT);
    }
    if (lead != 0)
        sink.put(REPLACEMENT);
}

template <class Sink>
void decode_shift_jis(const unsigned char* bytes, size_t size, Sink& sink) {
    const auto single = [&sink](unsigned byte) -> unsigned {
        if (in(byte, 0x81, 0x9F) || in(byte, 0xE0, 0xFC))
            return byte;
        // 0x80 passes through as U+0080; A0 and FD to FF are left for U+FFFD.
        if (byte <= 0x80)
            sink.put(byte);
        else if (in(byte, 0xA1, 0xDF))
            sink.put(0xFF61 - 0xA1 + byte);
        else
            sink.put(REPLACEMENT);
        return 0;
    };
    const auto pair = [&sink](unsigned lead, unsigned byte) {
        if (!in(byte, 0x40, 0x7E) && !in(byte, 0x80, 0xFC))
            return false;
        const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
        // The two runs of leads join into one: 9F gives 30 and E0 gives 31. Each lead has 188
        // trails, with 0x7F skipped as above.
        const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
        const size_t pointer = (lead - lead_offset) * 188 + byte - offset;
        if (pointer >= 8836 && pointer <= 10715) {  // private use
            // F0 40 is 47 * 188 = 8836, so U+E000; F9 FC is 10715, so U+E757. These are computed
            // and never looked up.
            sink.put(0xE000 - 8836 + pointer);
            return true;
        }
        return put_found(sink, pointer < JIS0208_SIZE ? JIS0208_INDEX[pointer] : 0);
    };
    decode_lead_trail(bytes, size, sink, single, pair);
}

template <class Sink>
void decode_euc_kr(const unsigned char* bytes, size_t size, Sink& sink) {
    const auto single = [&sink](unsigned byte) { return ascii_or_lead(sink, byte); };
    const auto pair = [&sink](unsigned lead, unsigned byte) {
        // For lead 81 and a trail below 0x41 this wraps to a huge number. That does no harm,
        // because the trail's range is tested before the pointer is used.
        const size_t pointer = (lead - 0x81) * 190 + byte - 0x41;
        return put_found(sink,
                         in(byte, 0x41, 0xFE) && pointer < EUC_KR_SIZE ? EUC_KR_INDEX[pointer] : 0);
    };
    decode_lead_trail(bytes, size, sink, single, pair);
}

// Escape sequences switch between four modes: `ascii`, `roman`, `katakana` and `lead_byte`, the
// last for two-byte characters. The other states are steps within a character or an escape.
// `output_state` keeps the last mode chosen, to return to when an escape turns out broken.
template <class Sink>
void decode_iso_2022_jp(const unsigned char* bytes, size_t size, Sink& sink) {
    enum state_kind { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
    state_kind state = ascii;
    state_kind output_state = ascii;
    // Holds the first byte of a two-byte character, or the second byte of an escape; the two never
    // wait at once.
    unsigned lead = 0;
    // True from a completed escape until something is read after it. A second escape finding it
    // true gives U+FFFD: 1B 24 42 1B 28 42 switches twice with nothing between and puts one.
    bool output = false;
    // One step past the end stands for the end of the input, which some
    // states answer too.
    for (size_t i = 0; i <= size; ++i) {
        const bool end = i == size;
        const unsigned byte = end ? 0 : bytes[i];
        switch (state) {
        case ascii:
        case roman:
        case katakana:
        case lead_byte:
            if (end)
                return;
            if (byte == 0x1B) {
                state = escape_start;
                continue;
            }
            if (state == ascii && byte < 0x80 && byte != 0x0E && byte != 0x0F) {
                output = false;
                sink.put(byte);
            } else if (state == roman && byte < 0x80 && byte != 0x0E && byte != 0x0F) {
                output = false;
                // This mode differs from ASCII in two places: 5C is the yen sign and 7E the
                // overline.
                sink.put(byte == 0x5C ? 0xA5 : byte == 0x7E ? 0x203E : byte);
            } else if (state == katakana && in(byte, 0x21, 0x5F)) {
                output = false;
                sink.put(0xFF61 - 0x21 + byte);
            } else if (state == lead_byte && in(byte, 0x21, 0x7E)) {
                output = false;
                lead = byte;
                state = trail_byte;
            } else {
                output = false;
                sink.put(REPLACEMENT);
            }
            continue;
        case trail_byte:
            if (!end && byte == 0x1B) {
                // The lead that was waiting is lost and gets the U+FFFD below, while the escape
                // goes on as usual.
                state = escape_start;
            } else if (!end && in(byte, 0x21, 0x7E)) {
                state = lead_byte;
                // Both bytes run from 0x21 to 0x7E, so the largest pointer is 93 * 94 + 93 = 8835;
                // the index must reach that far.
                const uint32_t code_point = JIS0208_INDEX[(lead - 0x21) * 94 + byte - 0x21];
                sink.put(code_point != 0 ? code_point : REPLACEMENT);
                continue;
            } else {
                // An unfit trail is used up with its lead, one U+FFFD for both. At the end of the
                // input, stepping back lets `lead_byte` see the end and return.
                state = lead_byte;
                if (end)
                    --i;  // the end is read again
            }
            sink.put(REPLACEMENT);
            continue;
        case escape_start:
            if (!end && (byte == 0x24 || byte == 0x28)) {
                lead = byte;
                state = escape;
                continue;
            }
            // 1B 41 in ASCII mode gives U+FFFD and then "A": only the escape byte itself is lost.
            --i;  // this byte, or the end, is read again
            output = false;
            state = output_state;
            sink.put(REPLACEMENT);
            continue;
        case escape: {
            const unsigned previous = lead;
            lead = 0;
            bool known = true;
            state_kind next = ascii;
            if (!end && previous == 0x28 && byte == 0x42)
                next = ascii;
            else if (!end && previous == 0x28 && byte == 0x4A)
                next = roman;
            else if (!end && previous == 0x28 && byte == 0x49)
                next = katakana;
            else if (!end && previous == 0x24 && (byte == 0x40 || byte == 0x42))
                next = lead_byte;
            else
                known = false;
            if (known) {
                // Both change together, so a later broken escape falls back to this mode.
                state = output_state = next;
                const bool was_output = output;
                output = true;
                if (was_output)
                    sink.put(REPLACEMENT);
                continue;
            }
            // The escape's second byte and this one (or the end) are read
            // again.
            i -= 2;
            // 1B 28 58 in ASCII mode gives U+FFFD, then "(" and "X", read in the mode that held
            // before the escape.
            output = false;
            state = output_state;
            sink.put(REPLACEMENT);
            continue;
        }
        }
    }
}

template <class Sink>
void decode_utf16(const unsigned char* bytes, size_t size, bool big_endian, Sink& sink) {
    uint32_t lead_surrogate = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const uint32_t unit = big_endian ? (bytes[i] << 8 | bytes[i + 1])
                                         : (bytes[i + 1] << 8 | bytes[i]);
        if (lead_surrogate != 0) {
            const uint32_t lead = lead_surrogate;
            lead_surrogate = 0;
            if (in(unit, 0xDC00, 0xDFFF)) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                sink.put(0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // No `continue` here: the unit falls through to the tests below, where it may itself
            // be a lead. D800 D83D DE00 gives U+FFFD and then U+1F600.
            sink.put(REPLACEMENT);  // and the unit is read again
        }
        if (in(unit, 0xD800, 0xDBFF))
            lead_surrogate = unit;
        else if (in(unit, 0xDC00, 0xDFFF))
            sink.put(REPLACEMENT);
        else
            sink.put(unit);
    }
    // An odd byte, or a lead surrogate, left at the end: one U+FFFD.
    if (lead_surrogate != 0 || i < size)
        sink.put(REPLACEMENT);
}

// Both passes of decode_web come through here, so a decoder must put the same code points for
// either sink and keep no state between calls.
template <class Sink>
void decode_with(web_encoding encoding, const unsigned char* bytes, size_t size, Sink& sink) {
    const auto number = static_cast<size_t>(encoding);
    // The single-byte encodings must hold the lowest numbers of web_encoding, in the order of
    // SINGLE_BYTE_TABLES.
    if (number < SINGLE_BYTE_ENCODINGS)
        return decode_single_byte(SINGLE_BYTE_TABLES[number], bytes, size, sink);
    switch (encoding) {
    case web_encoding::gbk:
    case web_encoding::gb18030: return decode_gb18030(bytes, size, sink);
    case web_encoding::big5: return decode_big5(bytes, size, sink);
    case web_encoding::euc_jp: return decode_euc_jp(bytes, size, sink);
    case web_encoding::iso_2022_jp: return decode_iso_2022_jp(bytes, size, sink);
    case web_encoding::shift_jis: return decode_shift_jis(bytes, size, sink);
    case web_encoding::euc_kr: return decode_euc_kr(bytes, size, sink);
    case web_encoding::replacement:
        // The content is not decoded at all: one U+FFFD stands for the whole input, and empty
        // input gives nothing.
        if (size > 0)
            sink.put(REPLACEMENT);
        return;
    case web_encoding::utf_16be: return decode_utf16(bytes, size, true, sink);
    case web_encoding::utf_16le: return decode_utf16(bytes, size, false, sink);
    case web_encoding::x_user_defined: return decode_x_user_defined(bytes, size, sink);
    default: return decode_utf8(bytes, size, sink);
    }
}

bool is_ascii_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

// Ignores ASCII whitespace around the label and the case of ASCII letters. For an unknown label
// `encoding` is left as it was.
bool web_encoding_for_label(const std::string& label, web_encoding& encoding) {
    size_t begin = 0, end = label.size();
    while (begin < end && is_ascii_whitespace(label[begin]))
        ++begin;
    while (end > begin && is_ascii_whitespace(label[end - 1]))
        --end;
    std::string key = label.substr(begin, end - begin);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const encoding_label* last = ENCODING_LABELS + ENCODING_LABELS_SIZE;
    // A binary search: ENCODING_LABELS must be sorted by byte value and written in lower case, or
    // labels would be missed.
    const encoding_label* found = std::lower_bound(
        ENCODING_LABELS, last, key,
        [](const encoding_label& entry, const std::string& k) { return k.compare(entry.label) > 0; });
    // The search gives the first entry not below the key, which may be another label or the
    // table's end, so the end is tested before the entry is read.
    if (found == last || key != found->label)
        return false;
    encoding = found->encoding;
    return true;
}

// Decodes twice, to measure and then to write, so that one allocation of the exact size is enough.
// `converted` is set only on success; its block comes from malloc and is to be released with free.
conversion_status decode_web(web_encoding encoding, const char* data, size_t size,
                             converted_text& converted) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    measuring_sink measured;
    decode_with(encoding, bytes, size, measured);
    // Refusing the limit itself leaves room for the terminator within MAX_CONVERTED_BYTES.
    if (measured.size >= MAX_CONVERTED_BYTES)
        return conversion_status::too_large;
    char* text = static_cast<char*>(std::malloc(measured.size + 1));
    if (text == nullptr)
        return conversion_status::out_of_memory;
    writing_sink written{text};
    // Ends at text + measured.size, where the one extra byte takes the terminator, which
    // `converted.size` does not count.
    decode_with(encoding, bytes, size, written);
    *written.out = '\0';
    converted.data = text;
    converted.size = measured.size;
    return conversion_status::converted;
}
