// The whole runtime as one unit, for tests and fuzzing that run many games in
// one process.
#pragma once

namespace qor {

// Puts every subsystem back to its state before loading: releases the data
// area, empties every table, forgets shut-down steps and options.
void runtime_reset();

}  // namespace qor
