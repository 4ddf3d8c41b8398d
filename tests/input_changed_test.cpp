// The command line built against a stand-in engine whose every load sees a
// newer version of the input (support/changing_engine.cpp): does the driver
// notice a result whose length changed between sizing it and fetching it,
// fetch it again, and after three failed attempts end with status 1 and
// nothing on standard output rather than print a cut or empty result?
#include "cli_case.h"
#include "expected_texts.h"
#include "run_process.h"

#include <gtest/gtest.h>

namespace {

class InputChanged : public testing::TestWithParam<cli_case> {};

TEST_P(InputChanged, PrintsExactly) {
    const cli_case& c = GetParam();
    expect_output(c, run_process(ZELKIN_CHANGING_INPUT, ZELKIN_EXAMPLES,
                                 {c.args, c.stdin_text, c.stdin_path, c.stdout_path, ""}));
}

// The input lists the version each load sees, separated by '|'; a '!'
// marks an error text. Two loads make one attempt: size, then fetch.
INSTANTIATE_TEST_SUITE_P(Retries, InputChanged, testing::Values(
    cli_case{{"//b", "same"}, "", "same\n", "", 0},
    // Grown or shrunk before the fetch: the second attempt gets it whole.
    cli_case{{"//b", "a|bb"}, "", "bb\n", "", 0},
    cli_case{{"//b", "ccc|d"}, "", "d\n", "", 0},
    // Same length, but now an error text.
    cli_case{{"//b", "abc|!xyz"}, "", "xyz\n", "", 0},
    // The third attempt is the last one that can succeed.
    cli_case{{"//b", "a|bb|ccc|dddd|eeeee|eeeee"}, "", "eeeee\n", "", 0},
    cli_case{{"//b", "a|bb|ccc|dddd|eeeee|ffffff"}, "", "", INPUT_CHANGED, 1},
    cli_case{{"-f", "-d", "[]", "//b", "a|bb|ccc|dddd|eeeee|ffffff"}, "", "", INPUT_CHANGED,
             1},
    // A list loads once: the first version is the answer, with no retry.
    cli_case{{"-l", "//b", "a|bb|ccc|dddd|eeeee|ffffff"}, "", "a\n", "", 0},
    cli_case{{"-lz", "-d", "[]", "//b", "!xyz|bb"}, "", "[xyz]" + std::string(1, '\0'), "", 0},
    // What was printed before the action stays; the result never comes.
    cli_case{{"--verbose", "//b", "a|bb|ccc|dddd|eeeee|ffffff"}, "",
             "INFILE=a|bb|ccc|dddd|eeeee|ffffff\nQUERY=//b\nACTION=get-text\nDELIM=\n"
             "FLAGS=0\nOUTPUT:\n",
             INPUT_CHANGED, 1}));

}  // namespace
