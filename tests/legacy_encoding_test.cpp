// The conversion of documents in legacy encodings, through its functions:
// finding the declared name, choosing whether to convert, and converting.
// The end-to-end rows of cli_test load the same kind of documents from files.
#include "text/legacy_encoding.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Does the name come out of the declaration exactly where pugixml finds it,
// and nowhere else?
struct name_case {
    std::string head;
    std::string name;
};

void PrintTo(const name_case& c, std::ostream* os) {
    *os << visible(c.head);
}

class DeclaredName : public ::testing::TestWithParam<name_case> {};

TEST_P(DeclaredName, IsFoundAsPugixmlFindsIt) {
    const name_case& c = GetParam();
    EXPECT_EQ(declared_encoding_name(c.head.data(), c.head.size()), c.name);
}

INSTANTIATE_TEST_SUITE_P(Declarations, DeclaredName, ::testing::Values(
    name_case{"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>", "KOI8-R"},
    name_case{"<?xml version='1.0' encoding='windows-1252'?>", "windows-1252"},
    name_case{"<?xml\tversion='1.0'\nencoding \t= \r'Shift_JIS' ?>", "Shift_JIS"},
    name_case{"<?xml encoding=\"x:y_z.1\"?>", "x:y_z.1"},
    // The head may end right after the closing quote.
    name_case{"<?xml version='1.0' encoding='ISO-8859-15'", "ISO-8859-15"},
    name_case{"<?xml version='1.0' encoding=''?>", ""}));

INSTANTIATE_TEST_SUITE_P(NoName, DeclaredName, ::testing::Values(
    name_case{"", ""},
    name_case{"<a encoding='KOI8-R'/>", ""},
    name_case{"<?xml version='1.0'?><a encoding='KOI8-R'/>", ""},
    name_case{"<?xml-stylesheet encoding='KOI8-R'?>", ""},
    name_case{" <?xml version='1.0' encoding='KOI8-R'?>", ""},
    name_case{"\xEF\xBB\xBF<?xml version='1.0' encoding='KOI8-R'?>", ""},
    // The first "en" must begin the field: pugixml looks no further.
    name_case{"<?xml version='1.0' encodin='x' encoding='KOI8-R'?>", ""},
    name_case{"<?xml version='1.0' encoding=\"KOI8-R'?>", ""},
    name_case{"<?xml version='1.0' encoding=KOI8-R?>", ""},
    name_case{"<?xml version='1.0' encoding='ISO-10646/UTF8/'?>", ""},
    name_case{"<?xml version='1.0' encoding='KOI8-R", ""},
    name_case{"<?xml version='1.0' encoding", ""}));

// Which declared encodings are converted, and which are left to pugixml's
// reading as they are?
struct choice_case {
    std::string encoding;
    bool converts;
};

void PrintTo(const choice_case& c, std::ostream* os) {
    *os << c.encoding;
}

class ConverterChoice : public ::testing::TestWithParam<choice_case> {};

TEST_P(ConverterChoice, ConvertsOnlyWhatPugixmlCannotRead) {
    const choice_case& c = GetParam();
    const std::string head = "<?xml version='1.0' encoding='" + c.encoding + "'?>";
    EXPECT_EQ(static_cast<bool>(legacy_converter::for_document(head.data(), head.size())),
              c.converts);
}

INSTANTIATE_TEST_SUITE_P(Converted, ConverterChoice, ::testing::Values(
    choice_case{"windows-1252", true}, choice_case{"ISO-8859-15", true},
    choice_case{"koi8-r", true}, choice_case{"Shift_JIS", true}, choice_case{"EUC-JP", true},
    choice_case{"GB2312", true}, choice_case{"ISO-2022-JP", true},
    // ISO-8859-1 under names that pugixml does not know.
    choice_case{"ISO8859-1", true}, choice_case{"CP819", true}));

INSTANTIATE_TEST_SUITE_P(LeftAsTheyAre, ConverterChoice, ::testing::Values(
    // Decoded by pugixml itself.
    choice_case{"ISO-8859-1", false}, choice_case{"latin1", false},
    // UTF-8 and ASCII, under any of their names.
    choice_case{"UTF-8", false}, choice_case{"utf8", false}, choice_case{"ISO-IR-193", false},
    choice_case{"US-ASCII", false}, choice_case{"ANSI_X3.4-1968", false},
    // Names that cannot describe bytes that spell "<?xml" in ASCII.
    choice_case{"UTF-16", false}, choice_case{"UTF-32LE", false}, choice_case{"UCS-2", false},
    choice_case{"EBCDIC-US", false}, choice_case{"UTF-7", false},
    // Unknown.
    choice_case{"x-nobody-knows", false}));

// What does a conversion give, bytes and status, and does it keep within
// its limit?
struct conversion_case {
    std::string document;
    conversion_status status;
    std::string utf8;  // when converted
    size_t limit = MAX_CONVERTED_BYTES;
    size_t refused_at = 0;  // for invalid_bytes: the offset of the first byte refused
};

void PrintTo(const conversion_case& c, std::ostream* os) {
    *os << visible(c.document, 80) << " (limit " << c.limit << ")";
}

class Conversion : public ::testing::TestWithParam<conversion_case> {};

void expect_converted(conversion_status status, converted_text& converted,
                      const conversion_case& c) {
    ASSERT_EQ(status, c.status);
    if (c.status != conversion_status::converted) {
        EXPECT_EQ(converted.data, nullptr);
        return;
    }
    ASSERT_NE(converted.data, nullptr);
    EXPECT_EQ(std::string(converted.data, converted.size), c.utf8);
    EXPECT_EQ(converted.data[converted.size], '\0');
    std::free(converted.data);
}

// From bytes that stay the caller's.
TEST_P(Conversion, GivesTheDocumentInUtf8) {
    const conversion_case& c = GetParam();
    const legacy_converter converter =
        legacy_converter::for_document(c.document.data(), c.document.size());
    ASSERT_TRUE(converter);
    converted_text converted;
    expect_converted(converter.convert(c.document.data(), c.document.size(), converted, c.limit),
                     converted, c);
}

// And, when asked, where the first refused byte stands (set for refused
// bytes only).
TEST_P(Conversion, SaysWhereTheFirstRefusedByteStands) {
    const conversion_case& c = GetParam();
    const legacy_converter converter =
        legacy_converter::for_document(c.document.data(), c.document.size());
    ASSERT_TRUE(converter);
    converted_text converted;
    const size_t untouched = c.document.size() + 1;
    size_t refused_at = untouched;
    expect_converted(
        converter.convert(c.document.data(), c.document.size(), converted, c.limit, &refused_at),
        converted, c);
    EXPECT_EQ(refused_at, c.status == conversion_status::invalid_bytes ? c.refused_at : untouched);
}

// From a block that the conversion takes over (the file loader's way),
// converted where it stands when the encoding has a byte table.
TEST_P(Conversion, GivesTheDocumentInUtf8FromItsOwnBlock) {
    const conversion_case& c = GetParam();
    const legacy_converter converter =
        legacy_converter::for_document(c.document.data(), c.document.size());
    ASSERT_TRUE(converter);
    char* block = static_cast<char*>(std::malloc(c.document.size() + 1));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, c.document.c_str(), c.document.size() + 1);
    converted_text converted;
    expect_converted(converter.convert_block(block, c.document.size(), converted, c.limit),
                     converted, c);
}

// As a document that streams is converted: in two parts split at `split`,
// what the first leaves over carried into the second. Sets `refused_at` to
// the document's offset of a refused byte.
conversion_status convert_in_parts(const legacy_converter& converter, const std::string& document,
                                   size_t split, std::string& utf8, size_t& refused_at) {
    converter.begin_parts();
    size_t used = 0;
    conversion_status status =
        converter.convert_part(document.data(), split, false, utf8, used);
    if (status != conversion_status::converted) {
        refused_at = used;
        return status;
    }
    const std::string rest = document.substr(used);
    size_t used_of_rest = 0;
    status = converter.convert_part(rest.data(), rest.size(), true, utf8, used_of_rest);
    refused_at = used + used_of_rest;
    return status;
}

// Split anywhere, the parts give the whole conversion, or refuse the same
// byte; a multi-byte character, a held-back letter or a stateful shift cut
// by the split is completed by the next part.
TEST_P(Conversion, GivesTheSameInParts) {
    const conversion_case& c = GetParam();
    if (c.status == conversion_status::too_large)
        return;  // parts have no limit: that is what they are for
    const legacy_converter converter =
        legacy_converter::for_document(c.document.data(), c.document.size());
    ASSERT_TRUE(converter);
    std::vector<size_t> splits;
    for (size_t split = 0; split <= c.document.size(); ++split) {
        if (c.document.size() < 300 || split < 100 || split % 997 == 0)
            splits.push_back(split);
    }
    for (const size_t split : splits) {
        std::string utf8;
        size_t refused_at = 0;
        ASSERT_EQ(convert_in_parts(converter, c.document, split, utf8, refused_at), c.status)
            << "split at " << split;
        if (c.status == conversion_status::converted)
            ASSERT_EQ(utf8, c.utf8) << "split at " << split;
        else
            ASSERT_EQ(refused_at, c.refused_at) << "split at " << split;
    }
}

const std::string W1252 = "<?xml version='1.0' encoding='windows-1252'?>";
const std::string KOI8R = "<?xml version='1.0' encoding='KOI8-R'?>";
const std::string SJIS = "<?xml version='1.0' encoding='Shift_JIS'?>";

// EUC-JP's kana are two bytes, three in UTF-8: more than the first guess
// of the output's size when a converter has no table of single bytes.
const std::string EUCJP = "<?xml version='1.0' encoding='EUC-JP'?>";
std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}
const std::string MANY_KANA = repeated("\xA4\xA2", 50000);
const std::string MANY_KANA_UTF8 = repeated("\xE3\x81\x82", 50000);

// KOI8-R's Cyrillic letters are two bytes each in UTF-8: twice the size.
const std::string MANY_CYRILLIC(100000, '\xC1');
const std::string MANY_CYRILLIC_UTF8 = repeated("\xD0\xB0", 100000);

INSTANTIATE_TEST_SUITE_P(Documents, Conversion, ::testing::Values(
    conversion_case{W1252 + "<p>caf\xE9 \x80 price</p>", conversion_status::converted,
                    W1252 + "<p>caf\xC3\xA9 \xE2\x82\xAC price</p>"},
    conversion_case{W1252, conversion_status::converted, W1252},
    conversion_case{SJIS + "<p>\x93\x8C\x8B\x9E \xB6\xC0</p>", conversion_status::converted,
                    SJIS + "<p>\xE6\x9D\xB1\xE4\xBA\xAC \xEF\xBD\xB6\xEF\xBE\x80</p>"},
    conversion_case{KOI8R + MANY_CYRILLIC, conversion_status::converted,
                    KOI8R + MANY_CYRILLIC_UTF8},
    conversion_case{EUCJP + MANY_KANA, conversion_status::converted, EUCJP + MANY_KANA_UTF8},
    // TCVN holds back a letter that a combining mark may follow: the last
    // one comes out only when the conversion is finished.
    conversion_case{"<?xml version='1.0' encoding='TCVN'?>a", conversion_status::converted,
                    "<?xml version='1.0' encoding='TCVN'?>a"},
    // ISO-2022-JP shifts into JIS X 0208 and back: the state carries over.
    conversion_case{"<?xml version='1.0' encoding='ISO-2022-JP'?><p>\x1B$B$\"$$\x1B(Bx</p>",
                    conversion_status::converted,
                    "<?xml version='1.0' encoding='ISO-2022-JP'?><p>\xE3\x81\x82\xE3\x81\x84x</p>"},
    // A byte that windows-1252 does not have, at the end and inside, and
    // the first of two, after bytes that convert to more than one.
    conversion_case{W1252 + "<p>\x81", conversion_status::invalid_bytes, "", MAX_CONVERTED_BYTES,
                    W1252.size() + 3},
    conversion_case{W1252 + "<p>\x90</p>", conversion_status::invalid_bytes, "",
                    MAX_CONVERTED_BYTES, W1252.size() + 3},
    conversion_case{W1252 + "<p>\xE9\x80\x81x\x8D</p>", conversion_status::invalid_bytes, "",
                    MAX_CONVERTED_BYTES, W1252.size() + 5},
    // A two-byte character cut short by the end, and one with a bad second
    // byte: where the character starts.
    conversion_case{SJIS + "<p/>\x93", conversion_status::invalid_bytes, "", MAX_CONVERTED_BYTES,
                    SJIS.size() + 4},
    conversion_case{SJIS + "<p>\x93\x8C\x93\x7F</p>", conversion_status::invalid_bytes, "",
                    MAX_CONVERTED_BYTES, SJIS.size() + 5}));

// The limit counts the converted text: one byte below it converts, and a
// text that reaches it is refused, however the output grows on the way.
const std::string EURO_TEXT = W1252 + std::string(100, '\x80');  // each € is 3 bytes
const size_t EURO_TEXT_UTF8 = W1252.size() + 300;

INSTANTIATE_TEST_SUITE_P(Limit, Conversion, ::testing::Values(
    conversion_case{EURO_TEXT, conversion_status::converted,
                    W1252 + repeated("\xE2\x82\xAC", 100),
                    EURO_TEXT_UTF8 + 1},
    conversion_case{EURO_TEXT, conversion_status::too_large, "", EURO_TEXT_UTF8},
    conversion_case{EURO_TEXT, conversion_status::too_large, "", EURO_TEXT_UTF8 - 1},
    conversion_case{EURO_TEXT, conversion_status::too_large, "", 10},
    conversion_case{KOI8R + MANY_CYRILLIC, conversion_status::too_large, "",
                    KOI8R.size() + 2 * MANY_CYRILLIC.size()},
    conversion_case{EUCJP + MANY_KANA, conversion_status::converted, EUCJP + MANY_KANA_UTF8,
                    EUCJP.size() + MANY_KANA_UTF8.size() + 1},
    conversion_case{EUCJP + MANY_KANA, conversion_status::too_large, "",
                    EUCJP.size() + MANY_KANA_UTF8.size()}));

// A Shift_JIS document whose UTF-8 fills the output block exactly once it
// has grown `growths` times, with `limit` as the conversion's limit: each
// half-width katakana is one byte that becomes three, an ASCII byte stays
// one, and every earlier block is too small for the output. Empty when no
// such document of at most 20,000 bytes exists.
std::string filling_grown_block(size_t growths, size_t limit) {
    for (size_t kana = 0; kana < 20000; ++kana) {
        for (size_t ascii = 0; ascii < 4; ++ascii) {
            const size_t size = SJIS.size() + kana + ascii;
            const size_t utf8 = SJIS.size() + 3 * kana + ascii;
            size_t capacity = first_output_capacity(size, limit);
            bool outgrown = true;
            for (size_t i = 0; i < growths; ++i) {
                outgrown = outgrown && utf8 > capacity;
                capacity = grown_output_capacity(capacity, limit);
            }
            if (outgrown && utf8 == capacity)
                return SJIS + std::string(kana, '\xB1') + std::string(ascii, 'x');
        }
    }
    return std::string();
}

// The document in UTF-8: each half-width katakana U+FF71.
std::string sjis_in_utf8(const std::string& document) {
    std::string utf8;
    for (const char c : document)
        utf8 += c == '\xB1' ? std::string("\xEF\xBD\xB1") : std::string(1, c);
    return utf8;
}

const std::string FILLS_FIRST_GROWN_BLOCK = filling_grown_block(1, MAX_CONVERTED_BYTES);
const std::string FILLS_SECOND_GROWN_BLOCK = filling_grown_block(2, MAX_CONVERTED_BYTES);
// The limit that the first grown block of that document reaches exactly.
const size_t FIRST_GROWN_CAPACITY = grown_output_capacity(
    first_output_capacity(FILLS_FIRST_GROWN_BLOCK.size(), MAX_CONVERTED_BYTES),
    MAX_CONVERTED_BYTES);

// Does an output that fills a grown block to its last byte still get its
// NUL in the block (AddressSanitizer sees a block grown one byte short),
// and is one that fills a block the limit cut short refused?
TEST(Conversion, FindsDocumentsThatFillAGrownBlock) {
    EXPECT_FALSE(FILLS_FIRST_GROWN_BLOCK.empty());
    EXPECT_FALSE(FILLS_SECOND_GROWN_BLOCK.empty());
    EXPECT_EQ(sjis_in_utf8(FILLS_FIRST_GROWN_BLOCK).size(), FIRST_GROWN_CAPACITY);
}

INSTANTIATE_TEST_SUITE_P(GrownBlock, Conversion, ::testing::Values(
    conversion_case{FILLS_FIRST_GROWN_BLOCK, conversion_status::converted,
                    sjis_in_utf8(FILLS_FIRST_GROWN_BLOCK)},
    conversion_case{FILLS_SECOND_GROWN_BLOCK, conversion_status::converted,
                    sjis_in_utf8(FILLS_SECOND_GROWN_BLOCK)},
    // The limit one byte past that block changes nothing; at the block's
    // size, the grown block stops at the limit, and an output that fills it
    // has reached the limit.
    conversion_case{FILLS_FIRST_GROWN_BLOCK, conversion_status::converted,
                    sjis_in_utf8(FILLS_FIRST_GROWN_BLOCK), FIRST_GROWN_CAPACITY + 1},
    conversion_case{FILLS_FIRST_GROWN_BLOCK, conversion_status::too_large, "",
                    FIRST_GROWN_CAPACITY}));

// Is the in-memory call the same choice and conversion, and does it leave
// the bytes alone when none applies?
TEST(ConvertLegacyEncoding, ConvertsOnlyDeclaredLegacyDocuments) {
    const std::string legacy = KOI8R + "<t>\xEE\xCF\xD7</t>";
    converted_text converted;
    ASSERT_EQ(convert_legacy_encoding(legacy.data(), legacy.size(), converted),
              conversion_status::converted);
    EXPECT_EQ(std::string(converted.data, converted.size),
              KOI8R + "<t>\xD0\x9D\xD0\xBE\xD0\xB2</t>");
    std::free(converted.data);

    for (const std::string& as_it_is :
         {std::string("<t>\xEE\xCF\xD7</t>"), std::string("<?xml version='1.0'?><t/>"),
          std::string("<?xml version='1.0' encoding='latin1'?><t>\xEE</t>")}) {
        converted_text untouched;
        EXPECT_EQ(convert_legacy_encoding(as_it_is.data(), as_it_is.size(), untouched),
                  conversion_status::not_needed)
            << as_it_is;
        EXPECT_EQ(untouched.data, nullptr);
    }
}

// Are the failures described as the load error texts say them?
TEST(ConversionFailure, HasTheLoadErrorDescription) {
    EXPECT_STREQ(conversion_failure_description(conversion_status::invalid_bytes),
                 "Invalid byte sequence for the document's declared encoding");
    EXPECT_STREQ(conversion_failure_description(conversion_status::too_large),
                 "Document too large once converted to UTF-8 (2 GiB or more)");
    EXPECT_STREQ(conversion_failure_description(conversion_status::out_of_memory),
                 "Could not allocate memory");
    EXPECT_EQ(conversion_failure_description(conversion_status::converted), nullptr);
    EXPECT_EQ(conversion_failure_description(conversion_status::not_needed), nullptr);
}

}  // namespace
