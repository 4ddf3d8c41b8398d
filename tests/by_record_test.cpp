// Reading by record (-b): which queries can be streamed, read from their
// text alone; and every example document and every real document of
// tests/data answered both ways by the built binary, byte for byte, as
// text and as JSON. Every line of the JSON answers read by record is also
// written to the file that ZELKIN_JSON_LINES names, which
// json_lines_check.py then parses with Python's own JSON parser.
#include "load/expat_bytes.h"
#include "query/record_query.h"

#include "run_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct shape_case {
    const char* query;
    bool fits;
    const char* token;  // what is refused, when it is not
    size_t column;
};

void PrintTo(const shape_case& c, std::ostream* os) {
    *os << c.query;
}

class RecordQuery : public ::testing::TestWithParam<shape_case> {};

// Is a record query read as downward paths, and anything else refused at
// its first token that does not fit?
TEST_P(RecordQuery, ReadsDownwardPathsOnly) {
    const shape_case& c = GetParam();
    std::vector<record_path> paths;
    shape_refusal refusal;
    EXPECT_EQ(read_record_query(c.query, paths, refusal), c.fits);
    if (!c.fits) {
        EXPECT_EQ(refusal.token, c.token);
        EXPECT_EQ(refusal.column, c.column);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RecordQuery, ::testing::Values(
    shape_case{"//record", true, "", 0},
    shape_case{"/a/b/c", true, "", 0},
    shape_case{"/a//b", true, "", 0},
    shape_case{"/child::a/descendant::b", true, "", 0},
    shape_case{"//*", true, "", 0},
    shape_case{"//p:*", true, "", 0},
    shape_case{"//p:r", true, "", 0},
    shape_case{"//a | /b/c", true, "", 0},
    shape_case{"//r[@type='x']", true, "", 0},
    shape_case{"//r[@id][3]", true, "", 0},
    shape_case{"//r[position() > 2 and @p:id != $v]", true, "", 0},
    shape_case{"//r[contains(@class, 'x') or count(@*) = 2]", true, "", 0},
    shape_case{"//r[attribute::id = name()]", true, "", 0},
    shape_case{"//r[2 * 3]", true, "", 0},
    shape_case{"record", false, "record", 1},
    shape_case{"/", false, "end", 2},
    shape_case{"//a/..", false, "..", 5},
    shape_case{"//a/parent::b", false, "parent", 5},
    shape_case{"//a/@id", false, "@", 5},
    shape_case{"//a/text()", false, "text", 5},
    shape_case{"//a[b]", false, "b", 5},
    shape_case{"//a[.='x']", false, ".", 5},
    shape_case{"//a[string()='x']", false, "string", 5},
    shape_case{"//a[last()]", false, "last", 5},
    shape_case{"//a[lang('en')]", false, "lang", 5},
    shape_case{"//a[@x][/b]", false, "/", 9},
    shape_case{"//a[following::b]", false, "following", 5},
    shape_case{"count(//a)", false, "count", 1},
    shape_case{"(//a)[1]", false, "(", 1},
    shape_case{"//a | b", false, "b", 7},
    shape_case{"//\xC3\xA9t\xC3\xA9/..", false, "..", 7}));

struct inside_case {
    const char* query;
    bool stays;
    const char* token;
    size_t column;
};

void PrintTo(const inside_case& c, std::ostream* os) {
    *os << c.query;
}

class InsideRecord : public ::testing::TestWithParam<inside_case> {};

// Is a query that could look outside its record refused, and any other
// kept, whatever it computes?
TEST_P(InsideRecord, RefusesWhatLooksOutside) {
    const inside_case& c = GetParam();
    shape_refusal refusal;
    EXPECT_EQ(stays_inside_record(c.query, refusal), c.stays);
    if (!c.stays) {
        EXPECT_EQ(refusal.token, c.token);
        EXPECT_EQ(refusal.column, c.column);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, InsideRecord, ::testing::Values(
    inside_case{"concat(@id, '\t', title, '\t', note)", true, "", 0},
    inside_case{".//x[last()]", true, "", 0},
    inside_case{"count(*) div 2", true, "", 0},
    inside_case{"a/b | c//d", true, "", 0},
    inside_case{"position()", true, "", 0},
    inside_case{"string(.)", true, "", 0},
    inside_case{"self::node()/descendant-or-self::x", true, "", 0},
    inside_case{"x[1]/y", true, "", 0},
    inside_case{"..", false, "..", 1},
    inside_case{"a/../b", false, "..", 3},
    inside_case{"/a", false, "/", 1},
    inside_case{"//a", false, "//", 1},
    inside_case{"count(//a)", false, "//", 7},
    inside_case{"x | /a", false, "/", 5},
    inside_case{"x[. = /a]", false, "/", 7},
    inside_case{"1 + //a", false, "//", 5},
    inside_case{"ancestor::a", false, "ancestor", 1},
    inside_case{"preceding-sibling::a", false, "preceding-sibling", 1},
    inside_case{"a/following::b", false, "following", 3},
    inside_case{"id('x')", false, "id", 1},
    inside_case{"lang('en')", false, "lang", 1},
    inside_case{"last()", false, "last", 1},
    inside_case{"position() = last()", false, "last", 14}));

// Is document order refused where pugixml's own order of evaluation may
// differ from it?
TEST(RecordQuery, KnowsWhichNodeSetsComeInDocumentOrder) {
    const auto ordered = [](const char* query, bool positional = false) {
        std::vector<record_path> paths;
        shape_refusal refusal;
        EXPECT_TRUE(read_record_query(query, paths, refusal)) << query;
        for (record_path& path : paths)
            for (record_step& step : path.steps)
                step.positional = positional && !step.predicates.empty();
        return selects_in_document_order(paths, refusal);
    };
    EXPECT_TRUE(ordered("//record"));
    EXPECT_TRUE(ordered("/a/b/c"));
    EXPECT_TRUE(ordered("/a/b//c"));
    EXPECT_TRUE(ordered("/a//b//c"));
    EXPECT_TRUE(ordered("/a/b[2]", true));
    EXPECT_TRUE(ordered("//a[@x]"));
    EXPECT_FALSE(ordered("//a[2]", true));
    EXPECT_FALSE(ordered("//a/b"));
    EXPECT_FALSE(ordered("//a | //b"));
}

// --- Both ways --------------------------------------------------------

std::vector<std::string> files_in(const std::string& folder, const char* suffix) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, suffix) == 0)
                names.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The documents: every example and every real document of tests/data
// (the HTML page is no XML, and read whole).
std::vector<std::string> documents() {
    std::vector<std::string> all = files_in(ZELKIN_EXAMPLES, ".xml");
    for (const std::string& name : files_in(ZELKIN_TEST_DATA, ".xml"))
        all.push_back(name);
    return all;
}

// Command lines that every document answers, with the query and the
// document still to come.
const std::vector<std::vector<std::string>> ELIGIBLE = {
    {"-g", "//*"},
    {"-c", "//*"},
    {"-l", "/*/*"},
    {"-f", "//*[@*]"},
    {"-r", "-f", "/*/*[2]"},
    {"-t", "-a", "-l", "//*[position() > 1]"},
    {"-d", "[]", "-z", "-l", "//*[not(@*)][1]"},
    {"-m", "//*", "-f", "concat(position(), name(), ':', count(.//*), '=', string(.))"},
    {"-m", "/*/*", "-c", "descendant::*"},
    {"-m", "//*[1]", "-l", "@*|text()"},
    {"-H", "-m", "/*", "-r", "-f", "*[last()]"},
};

// Whether a command line frames its records with -d or -z, which -j
// refuses, since it frames them itself.
bool frames_records(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "-d") != args.end() ||
           std::find(args.begin(), args.end(), "-z") != args.end();
}

process_result run(std::vector<std::string> args, bool by_record) {
    if (by_record)
        args.insert(args.begin(), "-b");
    invocation call;
    call.args = args;
    return run_zelkin(call);
}

// The JSON lines file, emptied once per run of the program.
std::ofstream& json_lines() {
    static std::ofstream file(ZELKIN_JSON_LINES, std::ios::binary | std::ios::trunc);
    return file;
}

// --- The bytes expat is given ------------------------------------------

struct expat_bytes_case {
    const char* name;
    std::string in;
    bool final;
    size_t given;     // how many bytes expat is given now
    std::string out;  // as it is given them: `in` itself when empty
    // Ampersands are looked at by the whole pass alone, not by the
    // one-by-one pass that its quick look stands in for.
    bool whole_pass_only = false;
};

void PrintTo(const expat_bytes_case& c, std::ostream* os) {
    *os << c.name;
}

class ExpatBytes : public ::testing::TestWithParam<expat_bytes_case> {};

// Is each byte of what is no XML character replaced, everything else given
// as it is, and a sequence that the next block may complete held back? The
// same case is tried at each place in a run of plain text, so that it falls
// at every point of the quick look's turns of four bytes and in its tail,
// and through the one-by-one pass as well.
TEST_P(ExpatBytes, ReplacesWhatIsNoCharacter) {
    const expat_bytes_case& c = GetParam();
    const std::string expected = c.out.empty() ? c.in : c.out;
    for (size_t before = 0; before < 9; ++before) {
        for (const bool one_by_one : {false, true}) {
            if (one_by_one && c.whole_pass_only)
                continue;
            SCOPED_TRACE(testing::Message() << before << " bytes before, one by one " << one_by_one);
            const std::string lead(before, 'a');
            // A case that holds bytes back must end its block.
            const std::string tail = c.given < c.in.size() ? "" : "<b>";
            const std::string in = lead + c.in + tail;
            std::string out;
            bool changed = true;
            const size_t given =
                one_by_one ? bytes_for_expat_one_by_one(in.data(), in.size(), c.final, out, changed)
                           : bytes_for_expat(in.data(), in.size(), c.final, out, changed);
            EXPECT_EQ(given, before + c.given + tail.size());
            EXPECT_EQ(changed, !c.out.empty());
            if (changed) {
                EXPECT_EQ(out, lead + expected + tail);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, ExpatBytes, ::testing::Values(
    expat_bytes_case{"plain", "<a b='c'>d</a>", false, 14, ""},
    expat_bytes_case{"tab_lf_cr", "\t\n\r", false, 3, ""},
    expat_bytes_case{"delete_kept", "\x7F", false, 1, ""},
    expat_bytes_case{"nul", std::string("a\0b", 3), false, 3, "axb"},
    expat_bytes_case{"controls", "\x01\x1F\x0B", false, 3, "xxx"},
    expat_bytes_case{"two_bytes", "\xC3\xA9\xDF\xBF", false, 4, ""},
    expat_bytes_case{"overlong_two", "\xC0\x80\xC1\xBF", false, 4, "xxxx"},
    expat_bytes_case{"lone_continuation", "\x80\xBF", false, 2, "xx"},
    expat_bytes_case{"lead_then_ascii", "\xC3" "a", false, 2, "xa"},
    expat_bytes_case{"three_bytes", "\xE6\x97\xA5\xE0\xA0\x80\xED\x9F\xBF", false, 9, ""},
    expat_bytes_case{"overlong_three", "\xE0\x9F\xBF", false, 3, "xxx"},
    expat_bytes_case{"surrogate", "\xED\xA0\x80\xED\xBF\xBF", false, 6, "xxxxxx"},
    expat_bytes_case{"replacement_char", "\xEF\xBF\xBD\xEF\xBB\xBF", false, 6, ""},
    expat_bytes_case{"fffe", "\xEF\xBF\xBE", false, 3, "xxx"},
    expat_bytes_case{"ffff", "\xEF\xBF\xBF", false, 3, "xxx"},
    expat_bytes_case{"four_bytes", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xF0\x90\x80\x80", false, 12,
                     ""},
    expat_bytes_case{"overlong_four", "\xF0\x8F\xBF\xBF", false, 4, "xxxx"},
    expat_bytes_case{"past_10ffff", "\xF4\x90\x80\x80", false, 4, "xxxx"},
    expat_bytes_case{"no_lead", "\xF5\xF8\xFF", false, 3, "xxx"},
    expat_bytes_case{"held_two", "\xC3", false, 0, ""},
    expat_bytes_case{"held_three", "\xE6\x97", false, 0, ""},
    expat_bytes_case{"held_four", "\xF0\x9F\x98", false, 0, ""},
    expat_bytes_case{"held_ef", "\xEF\xBF", false, 0, ""},
    expat_bytes_case{"cut_at_end", "\xE6\x97", true, 2, "xx"},
    expat_bytes_case{"cut_four_at_end", "\xF0\x9F\x98", true, 3, "xxx"},
    expat_bytes_case{"bad_then_held", "\x01\xE6", false, 1, "x\xE6"}));

// Is an '&' that begins no reference (text to pugixml, a fault to expat)
// shown to expat as a letter, a reference given as it is, and an '&' too
// near the block's end to tell held back with what follows it?
const std::string LONG_NAME(70, 'n');

INSTANTIATE_TEST_SUITE_P(Ampersands, ExpatBytes, ::testing::Values(
    expat_bytes_case{"references", "&amp;&#65;&#x4a;&e-1.x:y;<b>", false, 28, "", true},
    expat_bytes_case{"at_and_t", "AT&T<b>", false, 7, "ATxT<b>", true},
    expat_bytes_case{"spaced", "a & b<b>", false, 8, "a x b<b>", true},
    expat_bytes_case{"not_char_references", "&#12a;&#;&#x;&#xg;<b>", false, 21,
                     "x#12a;x#;x#x;x#xg;<b>", true},
    expat_bytes_case{"name_without_semicolon", "&amp <b>", false, 8, "xamp <b>", true},
    expat_bytes_case{"digit_first", "&1a;<b>", false, 7, "x1a;<b>", true},
    // References that pugixml expands and expat refuses are text to expat;
    // those that both refuse stay, for expat to place the fault.
    expat_bytes_case{"expanded_controls", "&#x1;&#8;&#xFFFE;&#65535;<b>", false, 28,
                     "x#x1;x#8;x#xFFFE;x#65535;<b>", true},
    expat_bytes_case{"kept_references", "&#9;&#xA;&#13;&#0;&#xD800;&#x110000;<b>", false, 39, "",
                     true},
    expat_bytes_case{"too_long", "&" + LONG_NAME + ";", false, 72, "x" + LONG_NAME + ";", true},
    expat_bytes_case{"held_at_end", "x&am", false, 1, "", true},
    expat_bytes_case{"held_char_reference", "x&#x4", false, 1, "", true},
    expat_bytes_case{"text_at_the_end", "x&am", true, 4, "xxam", true},
    expat_bytes_case{"beside_bad_bytes", std::string("\x01&\x01", 3), false, 3, "xxx", true}));

// Does the quick look answer as the one-by-one pass on every short run of
// the bytes where characters begin, end or stop being characters?
TEST(ExpatBytes, QuickLookAgreesWithOneByOne) {
    const unsigned char edges[] = {'a',  '<',  '\n', 0x00, 0x01, 0x1F, 0x7F, 0x80, 0x8F, 0x90,
                                   0x9F, 0xA0, 0xBB, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                   0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4,
                                   0xF5, 0xFF};
    std::mt19937 random(12345);
    size_t changed_runs = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string in(random() % 12, '\0');
        for (char& c : in)
            c = static_cast<char>(edges[random() % sizeof edges]);
        for (const bool final : {false, true}) {
            std::string quick_out;
            std::string slow_out;
            bool quick_changed = false;
            bool slow_changed = false;
            const size_t quick = bytes_for_expat(in.data(), in.size(), final, quick_out,
                                                 quick_changed);
            const size_t slow = bytes_for_expat_one_by_one(in.data(), in.size(), final, slow_out,
                                                           slow_changed);
            ASSERT_EQ(quick, slow) << testing::PrintToString(in) << " final " << final;
            ASSERT_EQ(quick_changed, slow_changed) << testing::PrintToString(in);
            if (slow_changed) {
                ASSERT_EQ(quick_out, slow_out) << testing::PrintToString(in);
                ++changed_runs;
            }
        }
    }
    // Both kinds of block were met, in numbers.
    EXPECT_GT(changed_runs, 10000u);
    EXPECT_LT(changed_runs, 390000u);
}


// Does every eligible command line print the same bytes, status and
// explanation with -b as without it, on every document the project has,
// as text and under -j (where -j can frame its records)?
TEST(BothWays, EveryDocumentAnswersTheSame) {
    const std::vector<std::string> all = documents();
    ASSERT_GT(all.size(), 10u);
    size_t compared = 0;
    size_t compared_json = 0;
    for (const std::string& document : all) {
        for (const bool json : {false, true}) {
            for (std::vector<std::string> args : ELIGIBLE) {
                if (json && frames_records(args))
                    continue;
                if (json)
                    args.insert(args.begin(), "-j");
                args.insert(args.begin(), "--verbose");
                args.push_back(document);
                const process_result whole = run(args, false);
                // A document that does not load is answered otherwise:
                // records before its fault come first (the CLI rows show
                // how).
                if (whole.out.find(json ? "{\"error\": " : "**ERROR") != std::string::npos)
                    continue;
                ++(json ? compared_json : compared);
                const process_result streamed = run(args, true);
                // The trace says which road was taken, on the line before
                // -j's; nothing else may differ.
                std::string expected = whole.out;
                const size_t end = expected.find("\nOUTPUT:\n");
                ASSERT_NE(end, std::string::npos);
                const size_t json_line = expected.rfind("\nJSON=1\n", end);
                ASSERT_TRUE(!json || json_line != std::string::npos);
                expected.insert((json ? json_line : end) + 1, "BY-RECORD=1\n");
                std::string command;
                for (const std::string& arg : args)
                    command += arg + " ";
                EXPECT_EQ(streamed.out, expected) << command;
                EXPECT_EQ(streamed.err, whole.err) << command;
                EXPECT_EQ(streamed.status, whole.status) << command;
                if (json) {
                    const size_t answers = streamed.out.find("OUTPUT:\n");
                    ASSERT_NE(answers, std::string::npos) << command;
                    json_lines() << streamed.out.substr(answers + sizeof "OUTPUT:\n" - 1);
                }
            }
        }
    }
    json_lines().flush();
    EXPECT_GT(compared, all.size() * ELIGIBLE.size() / 2);
    EXPECT_GT(compared_json, all.size() * ELIGIBLE.size() / 2);
}

// `utf8` in `encoding`, through the C library's converter.
std::string encoded(const std::string& utf8, const char* encoding) {
    const iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("no converter to ") + encoding);
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in_at = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* out_at = &out[0];
    size_t out_left = out.size();
    const size_t result = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        throw std::runtime_error(std::string("cannot convert to ") + encoding);
    out.resize(out.size() - out_left);
    return out;
}

// Records enough for many of the stream's blocks, with `characters` of the
// encoding's own in each, so that blocks end inside characters, surrogate
// pairs and code units.
std::string many_records(const std::string& declaration, const std::string& characters) {
    std::string text = declaration + "\n<catalog name=\"" + characters + "\">\n";
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        text += "  <record id=\"r" + n + "\" lang=\"" + (i % 3 == 0 ? "ja" : "fr") + "\">";
        text += "<title>" + characters + " " + n + "</title><note>" + characters +
                "</note></record>\n";
    }
    return text + "</catalog>\n";
}

// Does a document in another encoding than UTF-8, read as it streams and
// decoded or converted a block at a time, answer as the whole document
// decoded at once answers?
TEST(BothWays, DocumentsInOtherEncodingsAnswerTheSame) {
    const std::string bom = "\xEF\xBB\xBF";
    struct document {
        const char* name;
        std::string bytes;
    };
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string wide = japanese + " \xF0\x9F\x98\x80";
    const auto declared = [](const char* encoding) {
        return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
    };
    const std::vector<document> documents = {
        {"utf16le.xml", encoded(bom + many_records("<?xml version=\"1.0\"?>", wide), "UTF-16LE")},
        {"utf16be.xml", encoded(many_records(declared("UTF-16"), wide), "UTF-16BE")},
        {"utf32le.xml", encoded(bom + many_records("<?xml version=\"1.0\"?>", wide), "UTF-32LE")},
        {"latin1.xml",
         encoded(many_records(declared("ISO-8859-1"), "fa\xC3\xA7" "ade \xC3\xBF"), "ISO-8859-1")},
        {"windows1252.xml",
         encoded(many_records(declared("windows-1252"), "\xE2\x82\xAC \xC5\x93"), "CP1252")},
        {"shift_jis.xml", encoded(many_records(declared("Shift_JIS"), japanese), "SHIFT_JIS")},
        {"euc_jp.xml", encoded(many_records(declared("EUC-JP"), japanese), "EUC-JP")},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"-c", "//record"},
        {"-l", "//title"},
        {"-m", "//record[@lang='ja']", "-f", "concat(position(), @id, ' ', title, ' ', note)"},
        {"-a", "-f", "//record[@id='r2999']"},
        {"//record[1000]/note"},
    };
    scratch_dir dir("zelkin-by-record");
    for (const document& d : documents) {
        const std::string path = dir.write(d.name, d.bytes);
        for (std::vector<std::string> args : commands) {
            args.push_back(path);
            const process_result whole = run(args, false);
            const process_result streamed = run(args, true);
            EXPECT_EQ(streamed.out, whole.out) << d.name << " " << args[0] << " " << args[1];
            EXPECT_EQ(streamed.status, whole.status) << d.name;
            EXPECT_EQ(whole.out.find("**ERROR"), std::string::npos) << d.name << " " << whole.out;
        }
    }
}

}  // namespace
