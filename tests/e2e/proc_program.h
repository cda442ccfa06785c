// Test programs for the process tests: assembly with a few line macros that
// record what the processes did in one string and print it at the end, run
// by the real runtime with every dispatch loop.
//
// Statements on one line may be separated by '|'. Macros:
//   %init           first statement of main: remembers the root id and the
//                   record length (globals g_root, g_len)
//   %say V          appends V (a character code or a string) to the record
//   %set FIELD V    the running process's FIELD := V
//   %show [S]       prints the record and ends the run with status S (0)
//   %num CODE       appends the value CODE leaves on the stack, in decimal,
//                   and a space
//   %id CODE        the same for a process: "pK " for record K (the root is
//                   p0, the main process p1), "0 " for 0, "?N " otherwise
//   %put CODE       appends the string or character CODE leaves
// %num, %id and %put take the rest of the line as CODE. Inside CODE (and
// anywhere else) the statement `rec K` pushes the id of record K.
// Globals g_a .. g_f are free for the programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace proctest {

// Frames every run is limited to unless a case says otherwise: enough for
// any program here, and a stop for one that would never end.
constexpr int kFrameGuard = 100;

// The program's assembly text after macro expansion, with the shared globals.
std::string program(const std::string& body);

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs an assembled image with the given dispatch loop ("decoded", "goto" or "switch");
// frames = 0 runs without a frame limit.
Outcome run_image(const std::vector<uint8_t>& image, const std::string& dispatch,
                  int frames = kFrameGuard);

// One program with what it must print and its exit status.
struct Case {
  const char* name;
  std::string body;
  std::string output;
  int status = 0;
  int frames = kFrameGuard;
};

// Assembles the case's program and checks it with every dispatch loop.
void expect_case(const Case& c);
void expect_cases(const std::vector<Case>& cases);
// Assembles `body` and checks, with every dispatch loop, that the run ends
// with status 26 and output starting with `message`.
void expect_error(const std::string& body, const std::string& message);

// A process that prints its letter (the public local `letter`) once per
// frame, and one that does nothing but wait for frames. Programs using them
// declare `.local letter`.
extern const char* const kWalker;
extern const char* const kIdler;
// `body` with the walker and its `.local letter`.
std::string with_walker(const std::string& body);

}  // namespace proctest
