// The option scanner and the settlement of query and input on arbitrary
// argument vectors. The input is split at NUL bytes into the arguments after
// the program's path. Each argument is a heap block of its own and the array
// has exactly argc entries with no null after them, so AddressSanitizer
// catches any read past an argument's end or at or beyond argc.
//
// Besides memory safety it checks what the driver relies on: every result is
// one that the option tables declare, opt_index only moves forward and stays
// within argc, opt_arg points into the arguments exactly when the option
// takes one, the scan ends in a bounded number of calls, and settlement
// picks the query and the input by the documented rules.
#include "cli/driver.h"
#include "cli/options.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char EMPTY[] = "";

// Whether p points at a byte of one of the arguments, terminator included.
bool points_into_args(const char* p, int argc, char* const argv[]) {
    for (int i = 0; i < argc; ++i) {
        const char* begin = argv[i];
        if (p >= begin && p <= begin + std::strlen(begin))
            return true;
    }
    return false;
}

// What the scanner may return, and which results carry an argument, are
// read from the tables it is given (OPTION_STRING and long_options), so
// that an option added to them is fuzzed at once. Each is one option's
// declaration, not the scanner's behaviour.

// The character's declaration in OPTION_STRING, or null; ':' declares none.
const char* short_declaration(int result) {
    if (result <= 0 || result > 0x7F || result == ':')
        return nullptr;
    return std::strchr(OPTION_STRING, result);
}

// The row that returns `result`, or null (rows with a flag return 0).
const long_option* long_declaration(int result) {
    for (const long_option* row = long_options; row->name != nullptr; ++row)
        if (row->flag == nullptr && row->val == result)
            return row;
    return nullptr;
}

bool is_argument_option(int result) {
    const char* declared = short_declaration(result);
    if (declared != nullptr)
        return declared[1] == ':';
    const long_option* row = long_declaration(result);
    return row != nullptr && row->has_arg == 1;
}

bool is_known_result(int result) {
    return result == -1 || result == 0 || result == '?' ||
           short_declaration(result) != nullptr || long_declaration(result) != nullptr;
}

// The tables agree with themselves: a long option with a short form takes
// an argument exactly when the short form does, and a row with a flag sets
// it to 1 (what the check of verbose_flag below expects).
bool tables_agree() {
    for (const long_option* row = long_options; row->name != nullptr; ++row) {
        if (row->has_arg != 0 && row->has_arg != 1)
            return false;
        if (row->flag != nullptr) {
            if (row->val != 1)
                return false;
            continue;
        }
        const char* declared = short_declaration(row->val);
        if (declared != nullptr && (declared[1] == ':') != (row->has_arg == 1))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool agreed = tables_agree();
    FUZZ_CHECK(agreed);
    // Split into arguments; a trailing piece without a NUL counts too.
    std::vector<char*> args;
    char* program = static_cast<char*>(std::malloc(7));
    std::memcpy(program, "zelkin", 7);
    args.push_back(program);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (i == size && start == size)
                break;  // no bytes after the last NUL: no empty last argument
            const std::size_t length = i - start;
            char* arg = static_cast<char*>(std::malloc(length + 1));
            std::memcpy(arg, data + start, length);
            arg[length] = '\0';
            args.push_back(arg);
            start = i + 1;
        }
        if (args.size() > 64)
            break;
    }
    const int argc = static_cast<int>(args.size());
    char** argv = static_cast<char**>(std::malloc(sizeof(char*) * args.size()));
    std::memcpy(argv, args.data(), sizeof(char*) * args.size());

    // The scanner's state as at process start; the driver scans once per
    // process, the fuzzer many times.
    opt_index = 1;
    opt_place = EMPTY;
    opt_arg = nullptr;
    verbose_flag = 0;

    const char* query = nullptr;
    const char* input = nullptr;
    bool read_stdin = false;
    bool ended = false;  // -1 was returned, as opposed to an exiting option
    // Every call uses up an argument or at least one byte of a cluster.
    std::size_t budget = static_cast<std::size_t>(argc) + 1;
    for (int i = 0; i < argc; ++i)
        budget += std::strlen(argv[i]);
    for (std::size_t calls = 0;; ++calls) {
        FUZZ_CHECK(calls <= budget);
        const int before = opt_index;
        const int result = next_option(argc, argv, OPTION_STRING, long_options);
        FUZZ_CHECK(is_known_result(result));
        FUZZ_CHECK(opt_index >= before && opt_index <= argc);
        FUZZ_CHECK(opt_place != nullptr);
        if (result == -1) {
            FUZZ_CHECK(opt_arg == nullptr);
            ended = true;
            break;
        }
        if (result == '?' || result == 'h' || result == 'v' || result == 'E')
            break;  // the driver ends the process here
        if (result == 0)
            FUZZ_CHECK(verbose_flag == 1);
        if (is_argument_option(result)) {
            FUZZ_CHECK(opt_arg != nullptr && points_into_args(opt_arg, argc, argv));
            FUZZ_CHECK(*opt_place == '\0');
            FUZZ_CHECK(opt_index > before);
        } else {
            FUZZ_CHECK(opt_arg == nullptr);
        }
        if (result == '@')
            read_stdin = true;
        else if (result == 'q')
            query = opt_arg;
        else if (result == 'i')
            input = opt_arg;
    }

    if (ended) {
        const char* const option_query = query;
        const char* const option_input = input;
        const int first = opt_index;
        const int rest = argc - first;
        const settlement settled =
            settle_positionals(argc, argv, first, read_stdin, query, input);
        if (rest == 0 && option_query == nullptr) {
            FUZZ_CHECK(settled == settlement::missing_query);
        } else {
            FUZZ_CHECK(settled != settlement::missing_query);
            FUZZ_CHECK(query == (rest >= 1 ? argv[first] : option_query));
            if (option_input != nullptr) {
                FUZZ_CHECK(settled == settlement::settled && input == option_input);
            } else if (rest >= 2) {
                FUZZ_CHECK(settled == settlement::settled && input == argv[first + 1]);
            } else {
                FUZZ_CHECK(settled == (read_stdin ? settlement::from_stdin
                                                  : settlement::missing_input));
                FUZZ_CHECK(input == nullptr);
            }
            FUZZ_CHECK(points_into_args(query, argc, argv));
            if (input != nullptr)
                FUZZ_CHECK(points_into_args(input, argc, argv));
        }
    }

    for (char* arg : args)
        std::free(arg);
    std::free(argv);
    return 0;
}
