// The option scanner: short options (clusters allowed) and long options that
// may be cut to any unique prefix. It stops at the first argument that is not
// an option, or right after "--", and never reorders the arguments.
#ifndef ZELKIN_CLI_OPTIONS_H
#define ZELKIN_CLI_OPTIONS_H

struct long_option {
    const char* name;  // without the dashes; null ends the table
    int has_arg;       // 0: no argument; 1: exactly one
    int* flag;         // when set, a match stores val here and returns 0
    int val;
};

// What the long option --var, which has no short form, returns: no
// character of the option string.
constexpr int VAR_OPTION = 0x100;

// Short options; a character followed by ':' takes an argument.
extern const char OPTION_STRING[];
// Row order matters: an abbreviation takes the first row it fits.
extern const long_option long_options[];

// Set to 1 by the scanner itself when --verbose is met.
extern int verbose_flag;

// Scanner state, process-wide: one scan per process.
extern int opt_index;          // next argument to examine (entry 0 never is)
extern const char* opt_place;  // next character inside a cluster; "" for none
extern const char* opt_arg;    // the argument of the option just returned

// Returns the next option's character (or the long row's val), 0 after a
// row with a flag matched, -1 when no option is left (opt_index then names
// the first positional argument, or argc), or '?' after writing the error's
// one line on standard error. Reads no entry at or beyond argc.
int next_option(int argc, char* const argv[], const char* option_string,
                const long_option* options);

#endif
