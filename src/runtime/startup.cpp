// Start-up.
#include "runtime/startup.h"

#include <cstring>

#include "runtime/data_area.h"
#include "runtime/mem_checked.h"

namespace qor {

namespace {

// Root and main process: public words from the template, then their identity.
void make_first_record(int32_t rec) {
  check_words(iloc, iloc_pub_len);
  check_words(rec, iloc_len);
  std::memmove(mem + rec, mem + iloc, size_t(iloc_pub_len) * 4);
  mem[rec + f::id] = rec;
  mem[rec + f::scan_position] = rec;
  mem[rec + f::status] = st_alive;
}

void default_system_variables() {
  std::memset(mem + w::dirinfo, 0, (w::fileinfo - w::dirinfo) * 4);
  mem[w::mouse + 2] = -512;  // z
  mem[w::mouse + 6] = 100;   // size
  mem[w::mouse + 13] = 2;
  mem[w::mouse + 0] = 320 / 2;
  mem[w::mouse + 1] = 200 / 2;
  for (int i = 0; i < 10; i++) {
    int32_t* s = mem + w::scroll + 10 * i;
    s[0] = 512;  // depth
    s[2] = 200;  // back_ratio
    s[4] = -1;   // inner_region
    s[5] = -1;   // outer_region
    int32_t* m = mem + w::m7 + 7 * i;
    m[0] = 256;  // depth
    m[2] = 32;   // eye_height
    m[3] = 64;   // eye_distance
    m[5] = 256;  // focal_width
    mem[w::m8 + 4 * i] = 256;
  }
}

}  // namespace

void inicializacion() {
  iloc = mem[w::template_address];
  iloc_pub_len = inicio_privadas = mem[w::public_length];
  iloc_len = mem[w::private_length] + mem[w::public_length];
  if (iloc_len & 1) iloc_len++;
  imem = mem[w::data_end];
  if ((imem & 1) == 0) imem++;

  id_init = imem;
  id_start = id_end = imem = id_init + iloc_len;
  procesos = 1;
  check_words(int64_t(iloc) + f::box_x1, 1);
  mem[iloc + f::box_x1] = -1;
  make_first_record(id_init);
  make_first_record(id_start);
  mem[id_start + f::saved_ip] = mem[w::start_ip];
  mem[id_init + f::youngest_child] = id_start;
  mem[id_start + f::parent] = id_init;

  default_system_variables();
}

}  // namespace qor
