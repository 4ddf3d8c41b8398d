// The program's fixed texts, kept in one place so that each can be read
// against what the program must print.
#ifndef ZELKIN_CLI_TEXTS_H
#define ZELKIN_CLI_TEXTS_H

extern const char PROGRAM_NAME[];
extern const char PROGRAM_BANNER_NAME[];
extern const char PROGRAM_VERSION[];
extern const char BUILD_STAMP[];  // "Mmm dd yyyy hh:mm:ss", from the build

extern const char USAGE_FORMAT[];
extern const char HELP_SUMMARY[];
extern const char HELP_BODY[];
extern const char HELP_HINT_FORMAT[];

extern const char VERSION_AUTHOR[];
extern const char VERSION_RIGHTS[];
extern const char VERSION_DISCLAIMER[];
extern const char VERSION_INFO[];

extern const char EXAMPLES_TEXT[];

extern const char MISSING_QUERY[];
extern const char MISSING_INPUT[];
extern const char OUT_OF_MEMORY[];

#endif
