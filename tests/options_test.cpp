// The option scanner, called directly: its results, opt_index, opt_arg and
// its messages on standard error.
#include "cli/options.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the scanner tables. ScanTest feeds args to scan(), which drives next_option() over
// them, turns each call into a short text and returns the texts in order for comparison with
// steps; whatever reached standard error in the meantime is compared with err. The scanner keeps
// its position in globals, so scan() resets them before every row and the rows do not depend on
// their order.
struct scan_case {
    std::vector<std::string> args;  // after the program's path
    // "d=x@3" means option d with argument x, after which opt_index is 3. In "@@2" the first @ is
    // the result itself, the character returned for -@ and --stdin.
    std::vector<std::string> steps;  // result[=opt_arg]@opt_index, one per call
    // The whole of standard error, line feed included; an empty string requires the scan to be
    // silent.
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// scan_case. A failing row is then shown as a command line.
void PrintTo(const scan_case& c, std::ostream* os) {
    *os << "zelkin";
    for (const std::string& arg : c.args) *os << " '" << visible(arg) << "'";
}

// Spells a result as the rows do: -1 for the end of the options, 0 for a long option that only
// sets a flag, such as --verbose, otherwise the option's character or '?'.
std::string describe(int result) {
    if (result == -1) return "-1";
    if (result == 0) return "0";
    // Has to come before the cast to char, which would turn this value into a single character
    // instead of the word the --var rows expect.
    if (result == VAR_OPTION) return "var";
    return std::string(1, static_cast<char>(result));
}

// Scans from the initial state until -1 or '?', as the driver does.
std::vector<std::string> scan(const std::vector<std::string>& args) {
    // Index 0 is the program's path, so scanning begins at 1. A scan can stop inside an argument,
    // as "-xa" does with "?@1", so leftover state must not reach the next one.
    opt_index = 1;
    opt_place = "";
    opt_arg = nullptr;
    verbose_flag = 0;
    // The strings own the characters that argv points to, and they live until scan() returns.
    std::vector<std::string> storage = {"zelkin"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once storage is complete: a later insertion could reallocate it and
    // move short strings, leaving these pointers dangling.
    for (std::string& s : storage) argv.push_back(s.data());
    // Ends the array as main's argv ends; the count passed below is storage.size(), which leaves
    // this entry out.
    argv.push_back(nullptr);

    std::vector<std::string> steps;
    // The bound turns a scanner that never finishes into a failed comparison instead of a hang.
    // The longest rows take 10 calls, the final -1 included.
    for (int call = 0; call < 20; ++call) {
        const int result = next_option(static_cast<int>(storage.size()), argv.data(),
                                       OPTION_STRING, long_options);
        std::string step = describe(result);
        // An empty argument still shows, as "d=@3" for -d followed by "". Because any non-null
        // opt_arg is shown, "c@3" right after "N=p=u@3" also proves that the scanner clears it for
        // an option without an argument. After '?' it is left unchecked.
        if (opt_arg != nullptr && result != '?') step += "=" + std::string(opt_arg);
        // Within a cluster the index stays put until the last letter is used: "-ad" "x" gives
        // "a@1", then "d=x@3", since d takes the next argument too.
        step += "@" + std::to_string(opt_index);
        steps.push_back(step);
        if (result == -1 || result == '?') break;
    }
    return steps;
}

class ScanTest : public ::testing::TestWithParam<scan_case> {};

TEST_P(ScanTest, ResultsIndexArgumentAndMessage) {
    const scan_case& c = GetParam();
    // Capturing has to start before the scan, as the messages are written during the calls.
    testing::internal::CaptureStderr();
    const std::vector<std::string> steps = scan(c.args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(steps, c.steps);
}

// Where does the scan stop, and what is left positional?
INSTANTIATE_TEST_SUITE_P(Positional, ScanTest, ::testing::Values(
    scan_case{{}, {"-1@1"}, ""},
    scan_case{{"//b", "doc.xml", "-c"}, {"-1@1"}, ""},
    scan_case{{"-c", "//b", "-h"}, {"c@2", "-1@2"}, ""},
    scan_case{{"--", "-1"}, {"-1@2"}, ""},
    scan_case{{"-a-b", "x"}, {"a@1", "-1@1"}, ""},
    scan_case{{"-", "x"}, {"?@2"}, "illegal option '-'\n"}));

// Short options: clusters and their arguments.
INSTANTIATE_TEST_SUITE_P(Short, ScanTest, ::testing::Values(
    scan_case{{"-ad", "x"}, {"a@1", "d=x@3", "-1@3"}, ""},
    scan_case{{"-dfoo"}, {"d=foo@2", "-1@2"}, ""},
    scan_case{{"-d=foo"}, {"d==foo@2", "-1@2"}, ""},
    scan_case{{"-d", "-x"}, {"d=-x@3", "-1@3"}, ""},
    scan_case{{"-d", ""}, {"d=@3", "-1@3"}, ""},
    scan_case{{"-gfcarthvE"}, {"g@1", "f@1", "c@1", "a@1", "r@1", "t@1", "h@1", "v@1",
                               "E@2", "-1@2"}, ""},
    scan_case{{"-@", "-q", "//b", "-i", "f"}, {"@@2", "q=//b@4", "i=f@6", "-1@6"}, ""},
    scan_case{{"-tq//b", "x"}, {"t@1", "q=//b@2", "-1@2"}, ""},
    scan_case{{"-lz", "-zl"}, {"l@1", "z@2", "z@2", "l@3", "-1@3"}, ""},
    scan_case{{"-lzd[]", "x"}, {"l@1", "z@1", "d=[]@2", "-1@2"}, ""},
    scan_case{{"-N", "p=u", "-cNq=v", "x"}, {"N=p=u@3", "c@3", "N=q=v@4", "-1@4"}, ""}));

// Short option errors.
INSTANTIATE_TEST_SUITE_P(ShortErrors, ScanTest, ::testing::Values(
    scan_case{{"-d"}, {"?@2"}, "option requires an argument '-d'\n"},
    scan_case{{"-ai"}, {"a@1", "?@2"}, "option requires an argument '-i'\n"},
    scan_case{{"-x"}, {"?@2"}, "illegal option '-x'\n"},
    scan_case{{"-:"}, {"?@2"}, "illegal option '-:'\n"},
    scan_case{{"-ax"}, {"a@1", "?@2"}, "illegal option '-x'\n"},
    scan_case{{"-xa"}, {"?@1"}, "illegal option '-x'\n"},
    scan_case{{"-\xC3\xA9"}, {"?@1"}, "illegal option '-\xC3'\n"}));

// Long options: attached and separate arguments, abbreviations.
INSTANTIATE_TEST_SUITE_P(Long, ScanTest, ::testing::Values(
    scan_case{{"--delim=|"}, {"d=|@2", "-1@2"}, ""},
    scan_case{{"--delim="}, {"d=@2", "-1@2"}, ""},
    scan_case{{"--delim", "|", "x"}, {"d=|@3", "-1@3"}, ""},
    scan_case{{"--delim", "--count"}, {"d=--count@3", "-1@3"}, ""},
    scan_case{{"--input=a=b"}, {"i=a=b@2", "-1@2"}, ""},
    scan_case{{"--g"}, {"g@2", "-1@2"}, ""},
    scan_case{{"--get"}, {"g@2", "-1@2"}, ""},
    scan_case{{"--get-text"}, {"g@2", "-1@2"}, ""},
    scan_case{{"--del=x"}, {"d=x@2", "-1@2"}, ""},
    scan_case{{"--e"}, {"E@2", "-1@2"}, ""},
    scan_case{{"--verb"}, {"0@2", "-1@2"}, ""},
    scan_case{{"--vers"}, {"v@2", "-1@2"}, ""},
    scan_case{{"--s", "--q", "x", "--i", "y"}, {"@@2", "q=x@4", "i=y@6", "-1@6"}, ""},
    scan_case{{"--full-query", "--count", "--asciify", "--raw", "--trim", "--stdin",
               "--help", "--version", "--examples"},
              {"f@2", "c@3", "a@4", "r@5", "t@6", "@@7", "h@8", "v@9", "E@10", "-1@10"},
              ""},
    scan_case{{"--list", "--null", "--l", "--n", "--li", "--nu"},
              {"l@2", "z@3", "l@4", "z@5", "l@6", "z@7", "-1@7"}, ""},
    // The names added later begin with letters no earlier name begins
    // with, and "--va" is var's alone.
    scan_case{{"--with-filename", "--w", "-H", "-zH"},
              {"H@2", "H@3", "H@4", "z@4", "H@5", "-1@5"}, ""},
    scan_case{{"--match=//a", "--m", "//b", "-m//c", "-m", "//d"},
              {"m=//a@2", "m=//b@4", "m=//c@5", "m=//d@7", "-1@7"}, ""},
    scan_case{{"--var", "a=1", "--var=b=2", "--va", "c=", "--var", "-x"},
              {"var=a=1@3", "var=b=2@4", "var=c=@6", "var=-x@8", "-1@8"}, ""},
    // No earlier name begins with "x", so "--x" is xmlns's.
    scan_case{{"--xmlns", "p=u", "--xmlns=q=v", "--x=r=w", "--xm", "s"},
              {"N=p=u@3", "N=q=v@4", "N=r=w@5", "N=s@7", "-1@7"}, ""},
    // Nor with "j" or "u".
    scan_case{{"--json", "--j", "--js", "-j", "-uj"},
              {"j@2", "j@3", "j@4", "j@5", "u@5", "j@6", "-1@6"}, ""},
    scan_case{{"--unmatched-status", "--u", "--unm", "-u"},
              {"u@2", "u@3", "u@4", "u@5", "-1@5"}, ""},
    // No earlier name begins with "k", so "--k" is keep-space's.
    scan_case{{"--keep-space", "--k", "--keep", "-k", "-kt"},
              {"k@2", "k@3", "k@4", "k@5", "k@5", "t@6", "-1@6"}, ""}));

// Long option errors: each message carries the whole text after the dashes.
INSTANTIATE_TEST_SUITE_P(LongErrors, ScanTest, ::testing::Values(
    scan_case{{"--v"}, {"?@2"}, "ambiguous long option --v\n"},
    scan_case{{"--ve"}, {"?@2"}, "ambiguous long option --ve\n"},
    scan_case{{"--ver"}, {"?@2"}, "ambiguous long option --ver\n"},
    scan_case{{"--ver=1"}, {"?@2"}, "ambiguous long option --ver=1\n"},
    scan_case{{"--verbose=1"}, {"?@2"},
              "this long option does not take an argument --verbose=1\n"},
    scan_case{{"--count=5"}, {"?@2"}, "this long option does not take an argument --count=5\n"},
    scan_case{{"--list=x"}, {"?@2"}, "this long option does not take an argument --list=x\n"},
    scan_case{{"--nul=x"}, {"?@2"}, "this long option does not take an argument --nul=x\n"},
    scan_case{{"--lists"}, {"?@2"}, "illegal long option --lists\n"},
    scan_case{{"--var"}, {"?@2"}, "this long option needs an argument --var\n"},
    scan_case{{"--match"}, {"?@2"}, "this long option needs an argument --match\n"},
    scan_case{{"--xmlns"}, {"?@2"}, "this long option needs an argument --xmlns\n"},
    scan_case{{"-N"}, {"?@2"}, "option requires an argument '-N'\n"},
    scan_case{{"--xmlnsp=u"}, {"?@2"}, "illegal long option --xmlnsp=u\n"},
    scan_case{{"-m"}, {"?@2"}, "option requires an argument '-m'\n"},
    scan_case{{"--with-filename=x"}, {"?@2"},
              "this long option does not take an argument --with-filename=x\n"},
    scan_case{{"-V"}, {"?@2"}, "illegal option '-V'\n"},
    scan_case{{"--count="}, {"?@2"}, "this long option does not take an argument --count=\n"},
    scan_case{{"--delim"}, {"?@2"}, "this long option needs an argument --delim\n"},
    scan_case{{"--Help"}, {"?@2"}, "illegal long option --Help\n"},
    scan_case{{"--helpme"}, {"?@2"}, "illegal long option --helpme\n"},
    scan_case{{"--=x"}, {"?@2"}, "illegal long option --=x\n"},
    scan_case{{"---x"}, {"?@2"}, "illegal long option ---x\n"}));

TEST(Scanner, VerboseIsStoredThroughItsFlag) {
    scan({"--verbose"});
    EXPECT_EQ(verbose_flag, 1);
    // scan() clears verbose_flag first, so 0 here shows that --version, which shares the prefix
    // "ver", leaves the flag alone.
    scan({"--version"});
    EXPECT_EQ(verbose_flag, 0);
}

// Calls next_option() directly because scan() returns only copies of the text, which cannot show
// where opt_arg points.
TEST(Scanner, ArgumentPointsIntoTheArgumentItself) {
    opt_index = 1;
    opt_place = "";
    char prog[] = "zelkin", arg[] = "--delim=ab";
    char* argv[] = {prog, arg};
    ASSERT_EQ(next_option(2, argv, OPTION_STRING, long_options), 'd');
    // Compares addresses, not text: "--delim=" is 8 characters long, so the value "ab" begins at
    // arg + 8.
    EXPECT_EQ(opt_arg, arg + 8);
}

}  // namespace
