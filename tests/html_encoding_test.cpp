// An HTML page's encoding, through its functions: the <meta> prescan, the
// UTF-8 check and the decoding. The end-to-end rows of cli_test load pages
// in these encodings from files and standard input.
#include "text/html_encoding.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

struct text_case {
    std::string page;
    std::string expected;
};

void PrintTo(const text_case& c, std::ostream* os) {
    *os << visible(c.page);
}

// Every label counts as known but "bogus".
bool known_but_bogus(const std::string& label) {
    return label != "bogus";
}

// Does the prescan find the label that browsers find, stepping over what
// they step over, within the first 1024 bytes?
class Prescan : public ::testing::TestWithParam<text_case> {};

TEST_P(Prescan, FindsTheLabelBrowsersFind) {
    const text_case& c = GetParam();
    EXPECT_EQ(html_prescan_label(c.page.data(), c.page.size(), known_but_bogus), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Labels, Prescan, ::testing::Values(
    text_case{"<meta charset=utf-8>", "utf-8"},
    text_case{"<META CHARSET='Shift_JIS'>", "shift_jis"},
    text_case{"<meta charset=\" koi8-r \">", "koi8-r"},
    text_case{"<meta/charset=x>", "x"},
    text_case{"<html><head><meta name=a charset=b>", "b"},
    text_case{"<meta http-equiv=Content-Type content='text/html; charset=euc-jp'>", "euc-jp"},
    text_case{"<meta content=\"text/html;charset='gbk'\" http-equiv=\"content-type\">", "gbk"},
    text_case{"<meta content='charset = big5 ; x' http-equiv=content-type>", "big5"},
    // Without http-equiv="content-type", a content attribute does not count.
    text_case{"<meta content='text/html; charset=big5'>", ""},
    text_case{"<meta http-equiv=refresh content='text/html; charset=big5'>", ""},
    // The first of two attributes of one name counts.
    text_case{"<meta charset=a charset=b>", "a"},
    // charset wins over content in one element, whichever comes first.
    text_case{"<meta http-equiv=content-type content='charset=a' charset=b>", "b"},
    // An unknown label is passed by, and the next <meta> looked at.
    text_case{"<meta charset=bogus><meta charset=c>", "c"},
    // Comments, other tags' attributes, <! and <? constructs are stepped
    // over; "<!-->" ends where it starts.
    text_case{"<!-- <meta charset=a> --><meta charset=b>", "b"},
    text_case{"<!--><meta charset=b>", "b"},
    text_case{"<p title='<meta charset=a>'><meta charset=b>", "b"},
    text_case{"<!DOCTYPE <meta charset=a>><meta charset=b>", "b"},
    text_case{"<?x <meta charset=a>?><meta charset=b>", "b"},
    // "<metal" is another tag.
    text_case{"<metal charset=a>", ""},
    text_case{"", ""},
    text_case{"<meta charset=", ""},
    text_case{"<meta charset='utf-8", ""},
    // The first 1024 bytes only: a <meta> that reaches past them is cut.
    text_case{std::string(1000, ' ') + "<meta charset=abc>", "abc"},
    text_case{std::string(1010, ' ') + "<meta charset=abc>", ""},
    text_case{std::string(1024, ' ') + "<meta charset=abc>", ""}));

// Does each page come out in the UTF-8 that browsers read it as?
class Decoding : public ::testing::TestWithParam<text_case> {};

TEST_P(Decoding, GivesTheTextBrowsersRead) {
    const text_case& c = GetParam();
    char* block = static_cast<char*>(std::malloc(c.page.size() + 1));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, c.page.data(), c.page.size());
    block[c.page.size()] = '\0';
    converted_text converted;
    ASSERT_EQ(html_to_utf8(block, c.page.size(), converted), conversion_status::converted);
    EXPECT_EQ(visible(std::string(converted.data, converted.size)), visible(c.expected));
    EXPECT_EQ(converted.data[converted.size], '\0');
    std::free(converted.data);
}

INSTANTIATE_TEST_SUITE_P(Pages, Decoding, ::testing::Values(
    // UTF-8, as found or as its byte-order mark says (the mark dropped).
    text_case{"<p>caf\xC3\xA9", "<p>caf\xC3\xA9"},
    text_case{"\xEF\xBB\xBF<p>\xC3\xA9", "<p>\xC3\xA9"},
    // UTF-16 by its mark, pairs joined, a lone surrogate and an odd byte
    // U+FFFD.
    text_case{std::string("\xFF\xFE<\0p\0>\0\xE9\0=\xD8\0\xDE", 14),
              "<p>\xC3\xA9\xF0\x9F\x98\x80"},
    text_case{std::string("\xFE\xFF\0<\0p\0>\0\xE9\xD8\x3D\0a\0", 15),
              "<p>\xC3\xA9\xEF\xBF\xBD" "a\xEF\xBF\xBD"},
    // windows-1252 when not UTF-8, all 256 bytes meaning something.
    text_case{"<p>caf\xE9 \x80 \x81 \x9F \xFF", "<p>caf\xC3\xA9 \xE2\x82\xAC \xC2\x81 \xC5\xB8 \xC3\xBF"},
    // A label wins over the bytes: latin1 is windows-1252, utf-16 is
    // UTF-8, x-user-defined windows-1252.
    text_case{"<meta charset=latin1>\x80", "<meta charset=latin1>\xE2\x82\xAC"},
    text_case{"<meta charset=utf-16>\xC3\xA9", "<meta charset=utf-16>\xC3\xA9"},
    text_case{"<meta charset=x-user-defined>\xE9", "<meta charset=x-user-defined>\xC3\xA9"},
    // Ill-formed UTF-8 is decoded as browsers decode it.
    text_case{"<meta charset=utf-8>\xE9", "<meta charset=utf-8>\xEF\xBF\xBD"},
    // Converted encodings: Shift_JIS as Microsoft's (0x5C a backslash),
    // KOI8-R as named; an unknown label is passed by.
    text_case{"<meta charset=sjis>\x93\xFA\\", "<meta charset=sjis>\xE6\x97\xA5\\"},
    text_case{"<meta charset=koi8-r>\xEE", "<meta charset=koi8-r>\xD0\x9D"},
    text_case{"<meta charset=no-such-thing>\xE9", "<meta charset=no-such-thing>\xC3\xA9"},
    // A byte that the named encoding does not have is what the standard's
    // decoder gives: U+FFFD, or the index's code point, and the rest is
    // read.
    text_case{"<meta charset=shift_jis>\x93<", "<meta charset=shift_jis>\xEF\xBF\xBD<"},
    text_case{"<meta charset=\"shift_jis\"><p>\223\372\240\226\173</p>",
              "<meta charset=\"shift_jis\"><p>\xE6\x97\xA5\xEF\xBF\xBD\xE6\x9C\xAC</p>"},
    text_case{"<p>\201</p>", "<p>\xC2\x81</p>"},
    text_case{"<meta charset=gbk>\x80", "<meta charset=gbk>\xE2\x82\xAC"},
    // Valid UTF-8 does not beat a page's <meta>.
    text_case{"<meta charset=latin1>\xC3\xA9", "<meta charset=latin1>\xC3\x83\xC2\xA9"},
    // A label of the replacement encoding: the page is one U+FFFD.
    text_case{"<meta charset=iso-2022-kr>abc", "\xEF\xBF\xBD"},
    // The XML declaration's encoding where no <meta> decides, and UTF-16
    // without a byte-order mark by its first characters.
    text_case{"<?xml version='1.0' encoding='koi8-r'?><p>\xEE",
              "<?xml version='1.0' encoding='koi8-r'?><p>\xD0\x9D"},
    text_case{"<?xml version='1.0' encoding='koi8-r'?><meta charset=latin1><p>\xEE",
              "<?xml version='1.0' encoding='koi8-r'?><meta charset=latin1><p>\xC3\xAE"},
    text_case{std::string("<\0?\0x\0m\0l\0?\0>\0\xE9\0", 16), "<?xml?>\xC3\xA9"},
    text_case{std::string("\0<\0?\0x\0m\0l\0?\0>\0\xE9", 16), "<?xml?>\xC3\xA9"}));

}  // namespace
