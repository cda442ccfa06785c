// CD audio on a machine without a drive.
#include "sound/cd.h"

namespace qor {

int32_t CD_ROM = 0;

namespace {

// The lower layer: nothing to do while there is no drive.
void Stop_CD() {}
void Play_CD(int32_t, int32_t) {}

int32_t bi_play_cd(int32_t* a) {
  Stop_CD();
  if (a[0] > 0 && CD_ROM) Play_CD(a[0], a[1]);
  return a[0];
}

int32_t bi_stop_cd(int32_t*) {
  Stop_CD();
  return 0;
}

int32_t bi_is_playing_cd(int32_t*) { return 0; }

constexpr BuiltinRow kBuiltinRows[] = {
    {51, "play_cd", 2, bi_play_cd},
    {52, "stop_cd", 0, bi_stop_cd},
    {53, "is_playing_cd", 0, bi_is_playing_cd},
};

}  // namespace

void cd_reset() { CD_ROM = 0; }

const BuiltinRows cd_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
