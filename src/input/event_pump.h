// The input poll of the frame cycle: every pending platform event goes to
// the part of the input layer that owns it (keyboard, pointer, joysticks,
// the quit request).
//
// Glossary:
//   tecla     the input poll, run at frame start and whenever input is read
#pragma once

namespace qor {

// Polls pending input events (keys, text, window, pointer, joysticks).
void tecla();

}  // namespace qor
