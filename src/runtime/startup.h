// Start-up of a loaded program: the process-area layout, the root record and
// the main process, and the system variables' defaults.
//
// Glossary: inicializacion  the start-up routine run before the first frame
#pragma once

namespace qor {

void inicializacion();

}  // namespace qor
