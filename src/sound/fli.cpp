// The animation player. The whole file is read at start_fli; each frame is
// checked against what the file really holds before it is drawn, and a frame
// that does not fit ends playback with a message, never the program.
#include "sound/fli.h"

#include <cstdio>
#include <utility>

#include "core/errors.h"
#include "core/mem_checked.h"
#include "resources/lookup.h"
#include "sound/sound.h"
#include "video/palette.h"
#include "video/target.h"

namespace qor {

FlicPlayer flc;

namespace {

int32_t stop_playing(const char* why) {
  std::fprintf(stderr, "%s: frame %u %s; the animation stops here\n", flc.name.c_str(),
               unsigned(flc.frame), why);
  flc.ended = true;
  return 0;
}

void show_colours(const FlicCanvas& c) {
  for (int i = 0; i < 256; i++)
    if (c.touched[i]) set_presented_colour(i, c.rgb[3 * i], c.rgb[3 * i + 1], c.rgb[3 * i + 2]);
}

}  // namespace

int32_t StartFLI(const char* name, std::vector<uint8_t> bytes, int32_t x, int32_t y) {
  FlicHeader h;
  if (!flic_header(bytes.data(), bytes.size(), h)) {
    std::printf("Wrong header\n");
    return -1;
  }
  flc = FlicPlayer{};
  flc.open = true;
  flc.name = name;
  flc.bytes = std::move(bytes);
  flc.header = h;
  flc.next = kFlicHeaderBytes;
  flc.x = x;
  flc.y = y;
  std::printf("Loaded %s\n", name);
  std::printf("Frames: %d\n", h.frames);
  return h.frames;
}

int32_t Nextframe() {
  if (!flc.open || flc.ended) return 0;
  flc.frame++;
  if (flc.frame > flc.header.frames || flc.frame == 0) {
    flc.frame = flc.header.frames;
    return 0;
  }
  size_t have = flc.bytes.size();
  // The header of this frame was to come with the last one; a file that
  // ended first leaves no header here, only whatever came before it.
  if (flc.next > have || have - flc.next < kFlicFrameHeaderBytes)
    return stop_playing("is missing: the file ends before its header");
  FlicFrameHeader fh = flic_frame_header(flc.bytes.data() + flc.next);
  if (fh.type != kFlicFrame && fh.type != kFlicPrefix) {
    std::printf("Frame failure -- corrupt file?\n");
    flc.ended = true;
    return 0;
  }
  if (fh.size < kFlicFrameHeaderBytes) return stop_playing("has a size smaller than its header");
  size_t start = flc.next + kFlicFrameHeaderBytes;
  size_t declared = fh.size - kFlicFrameHeaderBytes;
  size_t present = std::min(declared, have - start);
  flc.next = start + declared;
  if (fh.type == kFlicPrefix) return flc.frame;
  FlicCanvas canvas;
  canvas.target = background_target();
  canvas.x = flc.x;
  canvas.y = flc.y;
  canvas.width = flc.header.width;
  canvas.height = flc.header.height;
  FlicFrame r = flic_decode_frame(flc.bytes.data() + start, present, declared, fh.chunks, canvas);
  for (int type : canvas.unknown) std::printf("Ieek an non implemented chunk type: %d\n", type);
  show_colours(canvas);
  if (r == FlicFrame::corrupt) return stop_playing("is damaged (a chunk does not fit)");
  if (r == FlicFrame::truncated) {
    stop_playing("is cut short by the end of the file and was shown in part");
    return flc.frame;
  }
  return flc.frame;
}

namespace {

int32_t bi_start_fli(int32_t* a) {
  char* name = string_arg(a[0]);
  std::vector<uint8_t> bytes;
  int32_t failed;
  if (!fetch_sound_file(name, bytes, 147, 0, &failed)) return failed;
  int32_t frames = StartFLI(full[0] ? full : name, std::move(bytes), a[1], a[2]);
  if (frames >= 0) return frames;
  e(130);
  return 0;
}

int32_t bi_frame_fli(int32_t*) { return Nextframe(); }

int32_t bi_end_fli(int32_t*) {
  flc = FlicPlayer{};
  return 0;
}

// Starts the open animation again from its first frame.
int32_t bi_reset_fli(int32_t*) {
  if (flc.open) {
    flc.next = kFlicHeaderBytes;
    flc.frame = 0;
    flc.ended = false;
  }
  return 0;
}

constexpr BuiltinRow kBuiltinRows[] = {
    {43, "start_fli", 3, bi_start_fli},
    {44, "frame_fli", 0, bi_frame_fli},
    {45, "end_fli", 0, bi_end_fli},
    {46, "reset_fli", 0, bi_reset_fli},
};

}  // namespace

void fli_reset() { flc = FlicPlayer{}; }

const BuiltinRows fli_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
