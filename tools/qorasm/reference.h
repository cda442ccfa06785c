// The references for people: the built-ins (with what this version provides)
// and the instruction set, as the Markdown files in docs/ that the `docs`
// build target writes and a test keeps in step.
#pragma once

#include <string>

namespace qorasm {

// Arguments and result of a built-in as a game maker calls it.
struct BuiltinDoc {
  int number;
  const char* arguments;  // in pushing order, separated by ", "; "" for none
  const char* result;
};
extern const BuiltinDoc kBuiltinDocs[];
extern const int kBuiltinDocCount;

// The row of `number`, or nullptr (the names without an implementation in
// the language have none).
const BuiltinDoc* builtin_doc(int number);

// Number of arguments a row names.
int argument_count(const char* arguments);

// What this version does when a program calls built-in `number`.
enum class BuiltinSupport {
  kImplemented,
  kMissing,    // the game stops with "not available in this version"
  kNameOnly,   // the language has no implementation: nothing happens
};
BuiltinSupport builtin_support(int number);

// docs/builtins.md and docs/opcodes.md.
std::string builtins_markdown();
std::string opcodes_markdown();

}  // namespace qorasm
