#include "cli/driver.h"

#ifdef _WIN32
// Built with -municode: the console hands over the arguments as UTF-16.
int wmain(int argc, wchar_t** argv) {
    return zelkin_main(argc, argv);
}
#else
int main(int argc, char** argv) {
    return zelkin_main(argc, argv);
}
#endif
