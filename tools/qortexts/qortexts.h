// qortexts: writes the runtime's message-text blocks.
#pragma once

#include <cstdio>

namespace qortexts {

// The qortexts command: argv as main gets it; writes help to `out`,
// messages to `err`, and returns the exit status.
int command_line(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace qortexts
