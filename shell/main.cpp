#include "startup.h"

// The program file's version record, kept in a section of its own so that it can be read
// from the file without running it (readelf -p .brelo_version brelo-money).
extern "C" {
__attribute__((section(".brelo_version"), used, aligned(1)))
const char breloVersionRecord[] = "FileVersion=" BRELO_VERSION "\0ProductVersion=" BRELO_PRODUCT_VERSION;
}

int main(int argc, char **argv)
{
    return brelo::runProgram(argc, argv);
}
