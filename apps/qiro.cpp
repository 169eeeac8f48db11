// The command shell as a program.
#include "qiro/shell.h"

int main(int argc, char** argv) { return interactive(argc, argv); }
