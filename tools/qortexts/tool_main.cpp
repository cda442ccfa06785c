/*
 * Runs the qortexts command with the process's standard streams.
 */
#include <cstdio>

#include "qortexts.h"

int main(int argc, char** argv) { return qortexts::command_line(argc, argv, stdout, stderr); }
