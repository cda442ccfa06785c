// The runtime's side of the export pool: services out, hooks in.
#include "runtime/plugin_links.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_area.h"
#include "input/keyboard.h"
#include "library/maths.h"
#include "plugins/plugins.h"
#include "resources/fonts.h"
#include "resources/graphics.h"
#include "runtime/frame.h"
#include "runtime/interpreter.h"
#include "video/mode7.h"
#include "video/palette.h"
#include "video/scroll.h"
#include "video/sprites.h"
#include "video/texts.h"
#include "video/transparency.h"
#include "video/video.h"

namespace qor {

namespace {

// Copies the bits of a function pointer into a void* for the export pool, since C++ has no direct
// cast between the two; the assert makes the build fail on a platform where their sizes differ.
template <typename Fn>
void* function_pointer(Fn f) {
  void* p;
  static_assert(sizeof f == sizeof p);
  std::memcpy(&p, &f, sizeof p);
  return p;
}

// The standard library's own functions, seen through the plug-in's types
// (their C++ overloads would leave the address ambiguous).
FILE* stream_open(const char* path, const char* mode) { return std::fopen(path, mode); }
int stream_close(FILE* f) { return std::fclose(f); }
void* allocate(size_t n) { return std::malloc(n); }
void release(void* p) { std::free(p); }

// One hook: its pool name and the runtime's pointer to it.
template <typename Fn>
struct HookSlot {
  // The hook's name in the pool; the plug-in side must use the same name.
  const char* name;
  // Address of the runtime's own hook variable, which take() overwrites and drop_hooks() clears.
  Fn* slot;
};
using Plain = void (*)();

// Hooks with no arguments; adding a row here is enough for it to be fetched and cleared.
const HookSlot<Plain> kPlainHooks[] = {
    {QOR_HOOK_SET_VIDEO_MODE, &set_video_mode},
    {QOR_HOOK_PROCESS_PALETTE, &process_palette},
    {QOR_HOOK_PROCESS_ACTIVE_PALETTE, &process_active_palette},
    {QOR_HOOK_BACKGROUND_TO_BUFFER, &background_to_buffer},
    {QOR_HOOK_PRE_PROCESS_BUFFER, &pre_process_buffer},
    {QOR_HOOK_POST_PROCESS_SCROLL, &post_process_scroll},
    {QOR_HOOK_POST_PROCESS_M7, &post_process_m7},
    {QOR_HOOK_POST_PROCESS_BUFFER, &post_process_buffer},
    {QOR_HOOK_BUFFER_TO_VIDEO, &buffer_to_video},
    {QOR_HOOK_POST_PROCESS, &post_process},
    {QOR_HOOK_SS_INIT, &ss_init},
    {QOR_HOOK_SS_FRAME, &ss_frame},
    {QOR_HOOK_SS_END, &ss_end},
};
// Hooks typed as ImageHook, kept apart because a table holds one pointer type only.
const HookSlot<ImageHook> kImageHooks[] = {
    {QOR_HOOK_PROCESS_FPG, &process_fpg},
    {QOR_HOOK_PROCESS_MAP, &process_map},
    {QOR_HOOK_PROCESS_FNT, &process_fnt},
};

template <typename Fn>
void take(const HookSlot<Fn>& h) {
  // Whatever the pool gives for the name is stored unchecked.
  void* p = QOR_import(h.name);
  // Writes the pool's pointer bits into the hook variable through its address, bypassing the type
  // mismatch between void* and the hook's function type.
  std::memcpy(h.slot, &p, sizeof p);
}

}  // namespace

// Data services export addresses (&sp, &vga_an), so plug-ins read and write the runtime's live
// values rather than copies; pila, mem and the palettes are passed as their base pointers.
void export_services() {
  const struct {
    const char* name;
    void* value;
  } services[] = {
      {QOR_SERVICE_FOPEN, function_pointer(&stream_open)},
      {QOR_SERVICE_FCLOSE, function_pointer(&stream_close)},
      {QOR_SERVICE_MALLOC, function_pointer(&allocate)},
      {QOR_SERVICE_FREE, function_pointer(&release)},
      {QOR_SERVICE_RAND, function_pointer(&rnd_range)},
      {QOR_SERVICE_TEXT_OUT, function_pointer(&text_out)},
      {QOR_SERVICE_STACK, pila},
      {QOR_SERVICE_SP, &sp},
      {QOR_SERVICE_WIDE, &vga_an},
      {QOR_SERVICE_HEIGHT, &vga_al},
      {QOR_SERVICE_BUFFER, &copia},
      {QOR_SERVICE_BACKGROUND, &copia2},
      {QOR_SERVICE_SS_TIME, &ss_time},
      {QOR_SERVICE_SS_STATUS, &ss_status},
      {QOR_SERVICE_SS_EXIT, &ss_exit},
      {QOR_SERVICE_PROCESS_SIZE, &iloc_len},
      {QOR_SERVICE_ID, &id},
      {QOR_SERVICE_ID_INIT, &id_init},
      {QOR_SERVICE_ID_START, &id_start},
      {QOR_SERVICE_ID_END, &id_end},
      {QOR_SERVICE_SET_PALETTE, &activar_paleta},
      {QOR_SERVICE_GHOST, &ghost},
      {QOR_SERVICE_REGION, region},
      {QOR_SERVICE_MEM, mem},
      {QOR_SERVICE_PALETTE, paleta},
      {QOR_SERVICE_ACTIVE_PALETTE, dac},
      {QOR_SERVICE_KEY, kbdFLAGS},
  };
  // Keeps the table in step with the count of 27 promised in the header.
  static_assert(std::size(services) == 27);
  for (const auto& s : services) QOR_export(s.name, s.value);
}

void find_hooks() {
  for (const auto& h : kPlainHooks) take(h);
  for (const auto& h : kImageHooks) take(h);
  // putsprite is in neither table, so it is fetched here and must be cleared separately in
  // drop_hooks.
  void* p = QOR_import(QOR_HOOK_PUT_SPRITE);
  std::memcpy(&putsprite, &p, sizeof p);
}

void drop_hooks() {
  for (const auto& h : kPlainHooks) *h.slot = nullptr;
  for (const auto& h : kImageHooks) *h.slot = nullptr;
  putsprite = nullptr;
}

void close_plugins() {
  // Hooks are nulled before unloading so none still points into a plug-in's code once it is gone.
  drop_hooks();
  unload_plugins();
}

}  // namespace qor
