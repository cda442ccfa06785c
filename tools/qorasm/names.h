// Names the assembler knows before reading a source: the system variables of
// the data area (word indexes) and the built-in field names of a record.
#pragma once

#include <cstdint>
#include <string>

namespace qorasm {

struct SystemVariable {
  const char* name;
  int32_t word;   // first word
  int32_t words;  // words it spans (blocks such as mouse span several)
};

// Header words and system variables, in word order.
extern const SystemVariable kSystemVariables[];
extern const int kSystemVariableCount;

// "restore_type", "mouse+3" for a word inside a named block, "" otherwise.
std::string system_variable_name(int64_t word);

}  // namespace qorasm
