// What the common platform code asks of the back end it is linked with (the
// SDL one or the null one). Only src/platform/ includes this.
#pragma once

namespace qor::platform {

// Called just before the stop signals get our own handlers, so that the back
// end does not put its own back over them.
void keep_own_signal_handlers();

}  // namespace qor::platform
