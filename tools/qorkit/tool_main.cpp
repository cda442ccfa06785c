/*
 * Program entry: runs the qorkit command line, writing listings to stdout and messages to stderr.
 */
#include <cstdio>

#include "qorkit.h"

int main(int argc, char** argv) { return qorkit::command_line(argc, argv, stdout, stderr); }
