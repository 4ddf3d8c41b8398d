#include "cli/options.h"

#include "cli/texts.h"

#include <cstdio>
#include <cstring>

const char OPTION_STRING[] = "@gfcarthvElzHbkd:i:q:m:N:p:"
                            "ju";

int verbose_flag = 0;

const long_option long_options[] = {
    {"get-text", 0, nullptr, 'g'},
    {"full-query", 0, nullptr, 'f'},
    {"count", 0, nullptr, 'c'},
    {"asciify", 0, nullptr, 'a'},
    {"raw", 0, nullptr, 'r'},
    {"trim", 0, nullptr, 't'},
    {"delim", 1, nullptr, 'd'},
    {"query", 1, nullptr, 'q'},
    {"input", 1, nullptr, 'i'},
    {"stdin", 0, nullptr, '@'},
    {"verbose", 0, &verbose_flag, 1},
    {"help", 0, nullptr, 'h'},
    {"version", 0, nullptr, 'v'},
    {"examples", 0, nullptr, 'E'},
    // Later additions stand last, and no earlier name begins with their
    // first letters, so every abbreviation keeps the row it had.
    {"list", 0, nullptr, 'l'},
    {"null", 0, nullptr, 'z'},
    {"with-filename", 0, nullptr, 'H'},
    {"match", 1, nullptr, 'm'},
    // "--v" stays ambiguous (verbose, version, var); "--va" is var's own.
    {"var", 1, nullptr, VAR_OPTION},
    {"xmlns", 1, nullptr, 'N'},
    // No other name begins with 'p': "--p" is --parse.
    {"parse", 1, nullptr, 'p'},
    // No other name begins with 'b': "--b" is --by-record.
    {"by-record", 0, nullptr, 'b'},
    // No other name begins with 'j': "--j" is --json.
    {"json", 0, nullptr, 'j'},
    // No other name begins with 'u': "--u" is --unmatched-status.
    {"unmatched-status", 0, nullptr, 'u'},
    // No other name begins with 'k': "--k" is --keep-space.
    {"keep-space", 0, nullptr, 'k'},
    {nullptr, 0, nullptr, 0},
};

namespace {
const char NO_PLACE[] = "";
}  // namespace

int opt_index = 1;
const char* opt_place = NO_PLACE;
const char* opt_arg = nullptr;

namespace {

int report(const char* message, const char* text) {
    std::fprintf(stderr, "%s%s\n", message, text);
    return '?';
}

int report_char(const char* message, char c) {
    std::fprintf(stderr, SHORT_OPTION_ERROR_FORMAT, message, static_cast<unsigned char>(c));
    return '?';
}

bool fits(const long_option& row, const char* text, size_t n) {
    return std::strncmp(row.name, text, n) == 0;
}

// text: the argument after "--", never empty.
int scan_long_option(int argc, char* const argv[], const char* text,
                     const long_option* options) {
    const char* equals = std::strchr(text, '=');
    // An '=' in first place cannot split: no name holds one, so nothing fits.
    const bool attached = equals != nullptr && equals != text;
    const size_t n = attached ? static_cast<size_t>(equals - text) : std::strlen(text);
    if (attached)
        opt_arg = equals + 1;
    ++opt_index;
    opt_place = NO_PLACE;

    const long_option* row = options;
    while (row->name != nullptr && !fits(*row, text, n))
        ++row;
    if (row->name == nullptr)
        return report(ILLEGAL_LONG_OPTION, text);
    // The whole text, attached value included, must equal the name to skip
    // the ambiguity search.
    if (std::strcmp(text, row->name) != 0) {
        for (const long_option* other = row + 1; other->name != nullptr; ++other)
            if (fits(*other, text, n))
                return report(AMBIGUOUS_LONG_OPTION, text);
    }
    if (row->has_arg && !attached) {
        if (opt_index >= argc)
            return report(LONG_OPTION_NEEDS_ARGUMENT, text);
        opt_arg = argv[opt_index++];
    } else if (!row->has_arg && equals != nullptr) {
        return report(LONG_OPTION_TAKES_NO_ARGUMENT, text);
    }
    if (row->flag != nullptr) {
        *row->flag = row->val;
        return 0;
    }
    return row->val;
}

int scan_short_option(int argc, char* const argv[], const char* option_string) {
    const char c = *opt_place++;
    const bool ends_argument = *opt_place == '\0';
    const char* listed = (c == ':') ? nullptr : std::strchr(option_string, c);
    if (listed == nullptr) {
        // A dash inside a cluster ("-a-b"): the argument becomes the first
        // positional one.
        if (c == '-')
            return -1;
        if (ends_argument)
            ++opt_index;
        return report_char(ILLEGAL_SHORT_OPTION, c);
    }
    if (listed[1] != ':') {
        if (ends_argument)
            ++opt_index;
        return c;
    }
    ++opt_index;
    if (!ends_argument) {
        opt_arg = opt_place;  // the rest of the cluster, as it stands
        opt_place = NO_PLACE;
        return c;
    }
    opt_place = NO_PLACE;
    if (opt_index < argc) {
        opt_arg = argv[opt_index++];
        return c;
    }
    return report_char(SHORT_OPTION_NEEDS_ARGUMENT, c);
}

}  // namespace

int next_option(int argc, char* const argv[], const char* option_string,
                const long_option* options) {
    opt_arg = nullptr;
    if (*opt_place != '\0')
        return scan_short_option(argc, argv, option_string);

    if (opt_index >= argc || argv[opt_index][0] != '-') {
        opt_place = NO_PLACE;
        return -1;
    }
    const char* arg = argv[opt_index];
    if (arg[1] == '\0') {
        ++opt_index;
        return report(LONE_DASH, "");
    }
    if (arg[1] == '-') {
        if (arg[2] == '\0') {
            ++opt_index;
            return -1;
        }
        return scan_long_option(argc, argv, arg + 2, options);
    }
    opt_place = arg + 1;
    return scan_short_option(argc, argv, option_string);
}
