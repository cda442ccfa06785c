// Hot keys, screenshots, frame recording and PNG dumps beside presentation.
#include "video/host_features.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/data_area.h"
#include "core/options.h"
#include "platform/platform.h"
#include "resources/image_writers.h"
#include "resources/safe_write.h"
#include "video/video.h"

namespace qor {

int32_t recording = 0, framecount = 0;

namespace {

// A hot key acts once per press: it stays served until it is seen up.
struct HotKeys {
  bool snap_served = false, fullscreen_served = false;
};
HotKeys hot;

// True on the first frame a hot key is seen, false while it stays held.
// Waiting here for its release could wait for ever: recorded input lets keys
// go only at a later frame.
bool hot_key_pressed(bool held, bool* served) {
  bool fresh = held && !*served;
  *served = held;
  return fresh;
}

// Every picture file goes through write_file_safely: a full disk costs the
// picture, never a file that was there, and leaves nothing half-written.
void write_picture(const std::string& path, const FileWriter& write) {
  note_write_failure(path, write_file_safely(path, write));
}

void record_frame(const uint8_t* buffer) {
  mkdir(kRecordDirectory, 0777);
  char name[64];
  std::snprintf(name, sizeof name, "%s/out%05d.bmp", kRecordDirectory, framecount);
  write_picture(name, [&](std::FILE* f) {
    return platform::save_bmp8(f, buffer, vga_an, vga_al, screen_argb);
  });
}

void screenshot(const uint8_t* buffer) {
  char name[32];
  std::snprintf(name, sizeof name, "SNAP%04d.PCX", next_snap_number());
  write_picture(name, [&](std::FILE* f) { return graba_PCX(buffer, vga_an, vga_al, f) == 0; });
}

// Every missing level of `path`, as `mkdir -p` makes them.
void make_folders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0777);
  mkdir(path.c_str(), 0777);
}

void dump_png(const std::string& path, const uint8_t* buffer) {
  write_picture(path, [&](std::FILE* f) {
    return write_png(f, buffer, vga_an, vga_al, screen_argb);
  });
}

}  // namespace

bool serve_hot_keys(const uint8_t* buffer, const uint8_t held[128]) {
  int32_t shift = mem ? mem[w::shift_state] : 0;
  bool ctrl_alt = (shift & 4) && (shift & 8);
  if (ctrl_alt) {
    if (held[11]) {
      recording = 1;
      if (held[10]) recording = 0;
    } else if (held[10]) {
      recording = 0;
    }
  }
  bool recorded_enough = false;
  if (recording == 1) {
    framecount++;
    int32_t n = std::max(1, (mem ? mem[w::fps] : 0) / 12);
    if (framecount % n == 0 && framecount > 5 && framecount <= 29999) record_frame(buffer);
    recorded_enough = framecount > 30000;
  }
  if (hot_key_pressed(ctrl_alt && held[25], &hot.snap_served)) screenshot(buffer);
  if (hot_key_pressed((shift & 8) && held[28], &hot.fullscreen_served)) {
    bool to_full = !platform::fullscreen();
    if (platform::set_fullscreen(to_full)) {
      fsmode = to_full;
    } else {
      platform::set_fullscreen(false);
      fsmode = 0;
    }
  }
  return recorded_enough;
}

void dump_presented_frame(const uint8_t* buffer) {
  for (const auto& [n, path] : host_options.dump_frame)
    if (n == presented_frames) dump_png(path, buffer);
  if (!host_options.dump_frames.empty()) {
    make_folders(host_options.dump_frames);
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06lld.png", static_cast<long long>(presented_frames));
    dump_png(host_options.dump_frames + name, buffer);
  }
}

void warn_undumped_frames() {
  for (const auto& [n, path] : host_options.dump_frame)
    if (n > presented_frames)
      std::fprintf(stderr,
                   "qorlune: --dump-frame %lld=%s: the run presented %lld frames; %s was not written\n",
                   static_cast<long long>(n), path.c_str(), static_cast<long long>(presented_frames),
                   path.c_str());
}

int32_t next_snap_number() {
  for (int32_t k = 0;; k++) {
    char name[32];
    std::snprintf(name, sizeof name, "SNAP%04d.PCX", k);
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return k;
    std::fclose(f);
  }
}

void host_features_reset() {
  recording = framecount = 0;
  hot = HotKeys{};
}

}  // namespace qor
