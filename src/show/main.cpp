/*
 * Entry point that hands the arguments and exit status to show::main.
 */
#include "show/entry.h"

int main(int argc, char** argv) { return show::main(argc, argv); }
