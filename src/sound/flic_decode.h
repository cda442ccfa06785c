// Decoding FLI and FLC animations: the file header, and the chunks of one
// frame drawn into a target. The decoder takes bytes and their length, never
// reads outside them, and writes only inside the animation's rectangle and
// the target's clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/target.h"

namespace qor {

constexpr uint16_t kFliFile = 44817, kFlcFile = 44818;
constexpr uint16_t kFlicFrame = 61946, kFlicPrefix = 61696;
constexpr size_t kFlicHeaderBytes = 128, kFlicFrameHeaderBytes = 16;

struct FlicHeader {
  uint32_t size = 0;
  uint16_t type = 0, frames = 0, width = 0, height = 0, depth = 0, speed = 0;
};
// False when the bytes are too short for a header or the type is neither
// FLI nor FLC.
bool flic_header(const uint8_t* bytes, size_t n, FlicHeader& h);

struct FlicFrameHeader {
  uint32_t size = 0;  // including these 16 bytes
  uint16_t type = 0, chunks = 0;
};
FlicFrameHeader flic_frame_header(const uint8_t* bytes);

// Where a frame goes: the animation's pixel (0, 0) at (x, y) of the target.
struct FlicCanvas {
  Target target;
  int64_t x = 0, y = 0;
  int32_t width = 0, height = 0;  // the animation's
  uint8_t rgb[768] = {};          // colours set by colour chunks (0..255)
  bool touched[256] = {};         // which of them a chunk set
  std::vector<int> unknown;       // chunk types skipped as unknown
};

enum class FlicFrame {
  ok,
  corrupt,    // a chunk header or a chunk's data does not fit
  truncated,  // the last chunk ran past the bytes given and was drawn in part
};
// Decodes `chunks` chunks from `data` (`n` bytes: the frame without its header).
// `declared` is what the frame header says those bytes are; when it is more than
// `n` the file ended inside the frame.
FlicFrame flic_decode_frame(const uint8_t* data, size_t n, size_t declared, int chunks,
                            FlicCanvas& canvas);

}  // namespace qor
