/*
 * Runs the qorasm command with the process's arguments, stdout and stderr, and exits with its
 * status.
 */
#include <cstdio>

#include "qorasm.h"

int main(int argc, char** argv) { return qorasm::command_line(argc, argv, stdout, stderr); }
