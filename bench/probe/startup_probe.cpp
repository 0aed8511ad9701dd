// The real program's start-up (runProgram, exactly as brelo-money runs it) on the tables of
// the folder given as the one argument, ending once the main window has been painted.
// Bench-only: the program itself takes no arguments.
#include "shownprobe.h"
#include "startup.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2 || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s <folder holding the four tables>\n", argv[0]);
        return 2;
    }
    probe::expectedWindow = "Form1";
    int programArgc = 1;
    char *programArgv[] = {argv[0], nullptr};
    return brelo::runProgram(programArgc, programArgv);
}
