// Path splitting and the directory search.
#include "library/paths.h"

namespace qor {

void paths_reset() {}

}  // namespace qor
