// The command shell as a program.
#include "ProgramEntry.h"

int main(int argc, char** argv) { return qiroProgram(argc, argv); }
