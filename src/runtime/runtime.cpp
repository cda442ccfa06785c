// Reset of every subsystem.
#include "collision/collision.h"
#include "collision/path_find.h"
#include "runtime/runtime.h"

#include "input/joystick.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "library/maths.h"
#include "library/files.h"
#include "core/record_watch.h"
#include "runtime/run_queue.h"
#include "core/mem_blocks.h"
#include "core/paths.h"
#include "plugins/plugins.h"
#include "resources/fonts.h"
#include "resources/graphics.h"
#include "resources/lookup.h"
#include "resources/palette_files.h"
#include "resources/system_font.h"
#include "core/clock.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/frame.h"
#include "input/input_script.h"
#include "runtime/interpreter.h"
#include "runtime/loader.h"
#include "core/messages.h"
#include "core/options.h"
#include "runtime/processes.h"
#include "runtime/startup.h"
#include "core/termination.h"
#include "video/drawings.h"
#include "video/host_features.h"
#include "video/layers.h"
#include "video/mode7.h"
#include "video/scroll.h"
#include "video/palette.h"
#include "video/sprites.h"
#include "video/transparency.h"
#include "video/video.h"
#include "sound/cd.h"
#include "sound/fli.h"
#include "sound/songs.h"
#include "sound/sound.h"

namespace qor {

// Calls the reset of each subsystem in turn, so that many games can run in one process; a
// subsystem whose reset is not called here carries its state into the next game.
void runtime_reset() {
  clock_reset();
  data_area_reset();
  drawings_reset();
  errors_reset();
  files_reset();
  mem_blocks_reset();
  fonts_reset();
  frame_reset();
  graphics_reset();
  input_script_reset();
  host_features_reset();
  interpreter_reset();
  joystick_reset();
  keyboard_reset();
  layers_reset();
  loader_reset();
  lookup_reset();
  messages_reset();
  maths_reset();
  mode7_reset();
  mouse_reset();
  options_reset();
  palette_reset();
  palette_files_reset();
  path_find_reset();
  collision_reset();
  paths_reset();
  plugins_reset();
  processes_reset();
  record_watch_reset();
  // Empties both parts of the queue and sets rebuild, so the next pick_process scans the records
  // again; the pick and observer hooks that tests install survive the reset.
  run_queue_reset();
  scroll_reset();
  sprites_reset();
  // Only the starting screen size, vvga_an and vvga_al, is put back to zero here.
  startup_reset();
  system_font_reset();
  termination_reset();
  transparency_reset();
  video_reset();
  sound_reset();
  // Stops the music stream, frees the mixer's music of each loaded song and then empties its slot.
  songs_reset();
  // Drops the open animation with its bytes and frame counter, so frame_fli returns 0 until
  // start_fli opens another one.
  fli_reset();
  cd_reset();
}

}  // namespace qor
