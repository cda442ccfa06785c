// What the host adds around presentation: the hot keys (screenshot,
// full screen, frame recording) and the PNG frame dumps asked for on the
// command line. The frame loop serves the hot keys just before it presents;
// the game sees none of it.
//
// Glossary:
//   recording   1 while Ctrl+Alt+0 frame recording is on; framecount its frames
#pragma once

#include <cstdint>

namespace qor {

extern int32_t recording, framecount;

// Directory (under the current one) where Ctrl+Alt+0 records frames.
constexpr const char* kRecordDirectory = "qorlune-recording";
// Number of the next screenshot: the first k with no "SNAP%04d.PCX" present.
int32_t next_snap_number();

// Serves the hot keys for the frame about to be presented, given the keys
// held now by PC scan code. True when recording has run its full length and
// the run should end.
bool serve_hot_keys(const uint8_t* buffer, const uint8_t held[128]);
// Writes the PNG dumps asked for the frame just presented.
void dump_presented_frame(const uint8_t* buffer);

// At the end of the run: tells on standard error about each --dump-frame
// whose frame was never presented.
void warn_undumped_frames();

void host_features_reset();

}  // namespace qor
