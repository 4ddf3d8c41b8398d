// The example document of the examples text, and the shipped example file
// that holds it.
#ifndef ZELKIN_TESTS_HELLO_H
#define ZELKIN_TESTS_HELLO_H

#include <string>

inline const std::string HELLO = "<a><b foo='baz'>hello</b><b>world</b></a>";
inline const std::string HELLO_FILE = std::string(ZELKIN_EXAMPLES) + "/hello.xml";

#endif
