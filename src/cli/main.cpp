#include "cli/driver.h"

int main(int argc, char** argv) {
    zelkin_main(argc, argv);
}
