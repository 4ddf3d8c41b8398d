// The decoders of the encodings that web pages are written in: every
// pointer of every index of the Encoding standard decoded from its bytes
// (when the standard's data is at hand, beside the repository), and the
// ways a sequence goes wrong, through decode_web.
#include "text/web_encoding.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// Runs decode_web and hands back its output as a string, so that the tests can compare it
// directly. Any status other than converted becomes the text "(failed)", which no test expects, so
// a refusal shows up as a mismatch.
std::string decoded(web_encoding encoding, const std::string& bytes) {
    converted_text converted;
    if (decode_web(encoding, bytes.data(), bytes.size(), converted) !=
        conversion_status::converted)
        return "(failed)";
    // The copy goes by size, so a NUL in the output is kept, and it must be made before the buffer
    // is released. The caller owns that buffer and gives it back with std::free.
    std::string text(converted.data, converted.size);
    std::free(converted.data);
    return text;
}

// Encodes by hand rather than through the utf8 module, so that an expected value doesn't depend on
// the program's own encoder. The branches choose the lead byte and the length n; the loop fills in
// the rest. U+20AC takes the third branch: lead 0xE0 | 2 = E2, then 82 and AC.
std::string utf8_of(uint32_t code_point) {
    char out[4];
    size_t n;
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point), n = 1;
    } else if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | code_point >> 6), n = 2;
    } else if (code_point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | code_point >> 12), n = 3;
    } else {
        out[0] = static_cast<char>(0xF0 | code_point >> 18), n = 4;
    }
    // Continuation byte i carries the six bits that start at bit 6 * (n - 1 - i), highest first.
    // With n = 1 the loop doesn't run.
    for (size_t i = 1; i < n; ++i)
        out[i] = static_cast<char>(0x80 | ((code_point >> (6 * (n - 1 - i))) & 0x3F));
    return std::string(out, n);
}

// The folder of the index files, from a macro that has to be defined when this is compiled. It
// needs no slash at its end, since the readers below add one.
const std::string INDEXES = ZELKIN_ENCODING_INDEXES;

// An index of the standard: pointer to code point; empty when the data is
// not at hand.
std::map<uint32_t, uint32_t> read_index(const std::string& name) {
    std::map<uint32_t, uint32_t> index;
    // A file that can't be opened makes the first getline fail, so the map comes back empty. The
    // callers assert that it isn't, which turns a missing file into a failure instead of a loop
    // over nothing.
    std::ifstream file(INDEXES + "/index-" + name + ".txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        uint32_t pointer = 0;
        std::string code_point;
        // The pointer is read as decimal and the code point as hexadecimal, with or without a 0x
        // before it; the rest of the line is ignored. A line without a second field makes
        // std::stoul throw.
        fields >> pointer >> code_point;
        index[pointer] = static_cast<uint32_t>(std::stoul(code_point, nullptr, 16));
    }
    return index;
}

// One file speaks for the whole folder. When it is there but another index is missing, the tests
// fail on the empty map rather than skip.
bool have_indexes() {
    return std::ifstream(INDEXES + "/index-jis0208.txt").good();
}

// Every pointer of `index` decodes, from the bytes `encode` makes of it, to
// its code point, between two ASCII letters that stay as they are.
void expect_index(web_encoding encoding, const std::map<uint32_t, uint32_t>& index,
                  const std::function<std::string(uint32_t)>& encode,
                  const std::function<bool(uint32_t)>& applies = nullptr) {
    // An ASSERT leaves this function only, not the test that called it, so after one index fails
    // the next calls still run. It also means that the first wrong pointer ends its index, instead
    // of reporting thousands.
    ASSERT_FALSE(index.empty());
    size_t checked = 0;
    for (const auto& [pointer, code_point] : index) {
        // Without a filter `applies` is an empty std::function, which tests as false, so every
        // pointer is checked.
        if (applies && !applies(pointer))
            continue;
        const std::string bytes = encode(pointer);
        ASSERT_EQ(visible(decoded(encoding, "a" + bytes + "b")),
                  visible("a" + utf8_of(code_point) + "b"))
            << "pointer " << pointer << " bytes " << visible(bytes);
        ++checked;
    }
    // A filter that turned every pointer away would otherwise pass without a single comparison.
    EXPECT_GT(checked, 0u);
}

// Each value must fit in a byte, as the casts keep only the low eight bits.
std::string two(uint32_t lead, uint32_t trail) {
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

// Pairs a decoder with the middle part of its index's file name. iso_8859_8_i shares the file of
// iso_8859_8, so the two are held to the same table.
const std::pair<web_encoding, const char*> SINGLE_BYTE[] = {
    {web_encoding::ibm866, "ibm866"},           {web_encoding::iso_8859_2, "iso-8859-2"},
    {web_encoding::iso_8859_3, "iso-8859-3"},   {web_encoding::iso_8859_4, "iso-8859-4"},
    {web_encoding::iso_8859_5, "iso-8859-5"},   {web_encoding::iso_8859_6, "iso-8859-6"},
    {web_encoding::iso_8859_7, "iso-8859-7"},   {web_encoding::iso_8859_8, "iso-8859-8"},
    {web_encoding::iso_8859_8_i, "iso-8859-8"}, {web_encoding::iso_8859_10, "iso-8859-10"},
    {web_encoding::iso_8859_13, "iso-8859-13"}, {web_encoding::iso_8859_14, "iso-8859-14"},
    {web_encoding::iso_8859_15, "iso-8859-15"}, {web_encoding::iso_8859_16, "iso-8859-16"},
    {web_encoding::koi8_r, "koi8-r"},           {web_encoding::koi8_u, "koi8-u"},
    {web_encoding::macintosh, "macintosh"},     {web_encoding::windows_874, "windows-874"},
    {web_encoding::windows_1250, "windows-1250"}, {web_encoding::windows_1251, "windows-1251"},
    {web_encoding::windows_1252, "windows-1252"}, {web_encoding::windows_1253, "windows-1253"},
    {web_encoding::windows_1254, "windows-1254"}, {web_encoding::windows_1255, "windows-1255"},
    {web_encoding::windows_1256, "windows-1256"}, {web_encoding::windows_1257, "windows-1257"},
    {web_encoding::windows_1258, "windows-1258"}, {web_encoding::x_mac_cyrillic, "x-mac-cyrillic"},
};

// Does every single-byte encoding give each byte from 0x80 the index's
// code point, and U+FFFD where the index has none?
TEST(AgainstIndexes, SingleByte) {
    // Skipping, not passing: if nothing fails, the run then ends with status 77 from the test
    // programs' main.
    if (!have_indexes())
        GTEST_SKIP() << "the Encoding standard's indexes are not in " << INDEXES;
    for (const auto& [encoding, name] : SINGLE_BYTE) {
        const std::map<uint32_t, uint32_t> index = read_index(name);
        ASSERT_FALSE(index.empty()) << name;
        // Pointer 0 stands for byte 0x80 and pointer 127 for 0xFF. The loop goes over the pointers
        // rather than the map's entries, so that the gaps in an index are checked too.
        for (uint32_t pointer = 0; pointer < 128; ++pointer) {
            const auto found = index.find(pointer);
            const std::string expected = found != index.end() ? utf8_of(found->second)
                                                               : utf8_of(0xFFFD);
            EXPECT_EQ(visible(decoded(encoding, std::string(1, static_cast<char>(0x80 + pointer)))),
                      visible(expected))
                << name << " byte " << 0x80 + pointer;
        }
    }
}

// Each lambda turns a pointer back into the bytes that a decoder would compute it from: division
// gives the lead, the remainder gives the trail.
TEST(AgainstIndexes, MultiByte) {
    if (!have_indexes())
        GTEST_SKIP() << "the Encoding standard's indexes are not in " << INDEXES;
    const auto gb18030 = read_index("gb18030");
    // A lead has 190 trails, 0x40 to 0x7E and 0x80 to 0xFE; the larger offset steps over 0x7F.
    // Pointer 62 gives 81 7E, 63 gives 81 80, and 190 starts the next lead with 82 40.
    const auto gb_two = [](uint32_t p) {
        const uint32_t trail = p % 190;
        return two(p / 190 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x41));
    };
    expect_index(web_encoding::gb18030, gb18030, gb_two);
    expect_index(web_encoding::gbk, gb18030, gb_two);
    // Four bytes from each range's first pointer.
    expect_index(web_encoding::gb18030, read_index("gb18030-ranges"), [](uint32_t p) {
        // The four bytes are digits in the mixed bases 126, 10, 126 and 10, hence the weights
        // 12600, 1260, 10 and 1. Pointer 189000 gives 90 30 81 30, which the Decoders table
        // expects to be U+10000.
        return std::string{static_cast<char>(p / 12600 + 0x81), static_cast<char>(p / 1260 % 10 + 0x30),
                           static_cast<char>(p / 10 % 126 + 0x81), static_cast<char>(p % 10 + 0x30)};
    });
    expect_index(
        web_encoding::big5, read_index("big5"),
        [](uint32_t p) {
            // Big5 has 157 trails to a lead, 0x40 to 0x7E and then 0xA1 to 0xFE: pointer 62 gives
            // 81 7E and 63 gives 81 A1. Of the pointers filtered out below, 1133 and 1135 are the
            // bytes 88 62 and 88 64, which the Decoders table covers.
            const uint32_t trail = p % 157;
            return two(p / 157 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x62));
        },
        // Pointers below (0xA1 - 0x81) * 157 are HKSCS's, which the
        // decoder reads too; the four that stand for two code points apart.
        [](uint32_t p) { return p != 1133 && p != 1135 && p != 1164 && p != 1166; });
    const auto jis0208 = read_index("jis0208");
    // Two bytes reach only 94 rows of 94. Pointer 8835 gives FE FE, and the next would need a lead
    // of 0xFF, so the filter stops there.
    expect_index(web_encoding::euc_jp, jis0208,
                 [](uint32_t p) { return two(p / 94 + 0xA1, p % 94 + 0xA1); },
                 [](uint32_t p) { return p < 94 * 94; });
    expect_index(web_encoding::euc_jp, read_index("jis0212"),
                 [](uint32_t p) { return "\x8F" + two(p / 94 + 0xA1, p % 94 + 0xA1); });
    expect_index(
        web_encoding::shift_jis, jis0208,
        [](uint32_t p) {
            // Leads jump from 0x9F to 0xE0, because the bytes between aren't leads in Shift_JIS,
            // and trails step over 0x7F. The filter leaves out 8836 to 10715; the first of these
            // is F0 40, which the Decoders table expects to be U+E000.
            const uint32_t lead = p / 188, trail = p % 188;
            return two(lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41));
        },
        [](uint32_t p) { return p < 8836 || p > 10715; });
    expect_index(web_encoding::iso_2022_jp, jis0208,
                 [](uint32_t p) {
                     // The first escape switches to the two-byte set, and the last returns to
                     // ASCII, without which the closing letter would be read as half of a pair.
                     return "\x1B$B" + two(p / 94 + 0x21, p % 94 + 0x21) + "\x1B(B";
                 },
                 [](uint32_t p) { return p < 94 * 94; });
    // The trails run from 0x41 to 0xFE without a gap in the arithmetic; pairs that the encoding
    // lacks aren't in the index and so are never made.
    expect_index(web_encoding::euc_kr, read_index("euc-kr"),
                 [](uint32_t p) { return two(p / 190 + 0x81, p % 190 + 0x41); });
}

// Input that holds a NUL must be built with an explicit length, as the UTF-16 cases do, or it
// would end at the first one. The expected text is UTF-8.
struct decode_case {
    web_encoding encoding;
    std::string bytes;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// decode_case.
void PrintTo(const decode_case& c, std::ostream* os) {
    *os << static_cast<int>(c.encoding) << " " << visible(c.bytes);
}

// A std::string rather than a literal, so that the table can join it to literals with +.
const std::string FFFD = "\xEF\xBF\xBD";

// Does each decoder go wrong as the standard says: U+FFFD for what the
// encoding lacks, an ASCII byte read again, a sequence cut by the end?
class Decoders : public ::testing::TestWithParam<decode_case> {};

TEST_P(Decoders, GiveWhatBrowsersGive) {
    EXPECT_EQ(visible(decoded(GetParam().encoding, GetParam().bytes)),
              visible(GetParam().expected));
}

// Where a letter that is also a hexadecimal digit follows an escape, the literal is split, or the
// escape would swallow it. In 81 30 81 7F the fourth byte fits no four-byte form, so only the
// first byte is given up: U+FFFD, then "0" read again, then 81 7F fails in the same way and leaves
// 7F.
INSTANTIATE_TEST_SUITE_P(Sequences, Decoders, ::testing::Values(
    decode_case{web_encoding::windows_1252, "\x81\x8D\x8F\x90\x9D",
                "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
    decode_case{web_encoding::windows_874, "\xDB", FFFD},
    decode_case{web_encoding::gbk, "\x80", "\xE2\x82\xAC"},
    decode_case{web_encoding::gb18030, "\x81\x30\x81\x30", "\xC2\x80"},
    decode_case{web_encoding::gb18030, "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},
    decode_case{web_encoding::gb18030, "\x84\x31\xA5\x30", FFFD},   // no code point
    decode_case{web_encoding::gb18030, "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},
    decode_case{web_encoding::gb18030, "\x81\x30\x81\x7F", FFFD + "0" + FFFD + "\x7F"},
    decode_case{web_encoding::gb18030, "\x81\x30\x81x", FFFD + "0\xE4\xBA\x81"},
    decode_case{web_encoding::gb18030, "\x81", FFFD},
    decode_case{web_encoding::gb18030, "\x81\x7F\xFF", FFFD + "\x7F" + FFFD},
    decode_case{web_encoding::big5, "\x88\x62\x88\x64", "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x8C"},
    decode_case{web_encoding::big5, "\xA4\x40\x80", "\xE4\xB8\x80" + FFFD},
    decode_case{web_encoding::big5, "\xA4<", FFFD + "<"},
    decode_case{web_encoding::euc_jp, "\x8E\xA6\x8F\xB0\xA1\xA4\xA2", "\xEF\xBD\xA6\xE4\xB8\x82\xE3\x81\x82"},
    decode_case{web_encoding::euc_jp, "\x8F\xA1", FFFD},
    decode_case{web_encoding::shift_jis, "\x93\xFA\xA0\x96\x7B", "\xE6\x97\xA5" + FFFD + "\xE6\x9C\xAC"},
    decode_case{web_encoding::shift_jis, "\x5C\x7E\x80\xF0\x40", "\\~\xC2\x80\xEE\x80\x80"},
    decode_case{web_encoding::shift_jis, "\x93", FFFD},
    decode_case{web_encoding::euc_kr, "\xB0\xA1\xC9", "\xEA\xB0\x80" + FFFD},
    decode_case{web_encoding::iso_2022_jp, "a\x1B(J\\~\x1B(I\x21\x1B(Bb", "a\xC2\xA5\xE2\x80\xBE\xEF\xBD\xA1" "b"},
    decode_case{web_encoding::iso_2022_jp, "\x1B$B\x24\x22\x1B(B", "\xE3\x81\x82"},
    // Two escapes with nothing between them, an escape unknown, a lone ESC.
    decode_case{web_encoding::iso_2022_jp, "\x1B(B\x1B(Ba", FFFD + "a"},
    decode_case{web_encoding::iso_2022_jp, "\x1B(Xa", FFFD + "(Xa"},
    decode_case{web_encoding::iso_2022_jp, "a\x1B", "a" + FFFD},
    decode_case{web_encoding::iso_2022_jp, "\x1B$B\x24", FFFD},
    decode_case{web_encoding::iso_2022_jp, "\x0E", FFFD},
    decode_case{web_encoding::replacement, "abc", FFFD},
    decode_case{web_encoding::replacement, "", ""},
    decode_case{web_encoding::utf_16le, std::string("a\0\x3D\xD8\0\xDE", 6), "a\xF0\x9F\x98\x80"},
    decode_case{web_encoding::utf_16le, std::string("\x3D\xD8" "a\0", 4), FFFD + "a"},
    decode_case{web_encoding::utf_16be, std::string("\xD8\x3D\0", 3), FFFD},
    decode_case{web_encoding::utf_16be, std::string("\xDC\0\0a", 4), FFFD + "a"},
    decode_case{web_encoding::x_user_defined, "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
    // UTF-8: each maximal ill-formed part is one U+FFFD.
    decode_case{web_encoding::utf_8, "a\xE2\x82" "b\xF0\x9F\x98", "a" + FFFD + "b" + FFFD},
    decode_case{web_encoding::utf_8, "\xE0\x80\xAF\xED\xA0\x80", FFFD + FFFD + FFFD + FFFD + FFFD + FFFD},
    decode_case{web_encoding::utf_8, "\xC3\xA9\xFF\x80", "\xC3\xA9" + FFFD + FFFD}));

// Are labels found whatever their case and the whitespace around them, and
// unknown ones refused?
TEST(Labels, FoundAsTheStandardFindsThem) {
    // Starts as a value that no lookup below expects, so the first success has to have written its
    // answer.
    web_encoding encoding = web_encoding::utf_8;
    ASSERT_TRUE(web_encoding_for_label(" Latin1\t", encoding));
    EXPECT_EQ(encoding, web_encoding::windows_1252);
    ASSERT_TRUE(web_encoding_for_label("x-sjis", encoding));
    EXPECT_EQ(encoding, web_encoding::shift_jis);
    ASSERT_TRUE(web_encoding_for_label("GB2312", encoding));
    EXPECT_EQ(encoding, web_encoding::gbk);
    // This label is known, but leads to the replacement decoder, which the table above expects to
    // turn "abc" into a single U+FFFD.
    ASSERT_TRUE(web_encoding_for_label("iso-2022-kr", encoding));
    EXPECT_EQ(encoding, web_encoding::replacement);
    // Near to "latin1" but not a label: only case and surrounding whitespace are forgiven, not an
    // added hyphen.
    EXPECT_FALSE(web_encoding_for_label("latin-1", encoding));
    EXPECT_FALSE(web_encoding_for_label("", encoding));
}

}  // namespace
