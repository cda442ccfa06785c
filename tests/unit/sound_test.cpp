// The WAVE wrapper for raw sounds and the frequency effect, against the rules
// written out here; and the sound built-ins on a machine without audio.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/sound.h"

namespace {

uint32_t u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

TEST(SoundWave, RawBytesGetTheFortyFourByteHeader) {
  std::vector<uint8_t> raw(1000);
  for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(i * 7);
  std::vector<uint8_t> out;
  EXPECT_EQ(qor::pcm2wav(raw.data(), raw.size(), out), 0);
  ASSERT_EQ(out.size(), 1044u);
  const uint8_t* h = out.data();
  EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
  EXPECT_EQ(u32(h + 4), 1036u);
  EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(u32(h + 16), 16u);
  EXPECT_EQ(u16(h + 20), 1);      // PCM
  EXPECT_EQ(u16(h + 22), 1);      // mono
  EXPECT_EQ(u32(h + 24), 11025u);
  EXPECT_EQ(u32(h + 28), 11025u);
  EXPECT_EQ(u16(h + 32), 1);
  EXPECT_EQ(u16(h + 34), 8);
  EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
  EXPECT_EQ(u32(h + 40), 1000u);
  EXPECT_EQ(std::memcmp(h + 44, raw.data(), 1000), 0);
}

TEST(SoundWave, OnlyRiffWithWaveIsTakenAsIs) {
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 1, 2};
  std::vector<uint8_t> out;
  EXPECT_EQ(qor::pcm2wav(wav.data(), wav.size(), out), 1);
  EXPECT_EQ(out, wav);
  std::vector<uint8_t> riff = wav;
  std::memcpy(riff.data() + 8, "AVI ", 4);
  EXPECT_EQ(qor::pcm2wav(riff.data(), riff.size(), out), 0);
  EXPECT_EQ(out.size(), riff.size() + 44);
  std::vector<uint8_t> tiny = {'R', 'I', 'F'};
  EXPECT_EQ(qor::pcm2wav(tiny.data(), tiny.size(), out), 0);
  EXPECT_EQ(out.size(), 47u);
  EXPECT_EQ(qor::pcm2wav(nullptr, 0, out), 0);
  EXPECT_EQ(out.size(), 44u);
}

// A data chunk that claims 3 GB in a file of a few bytes is cut to them.
TEST(SoundWave, ChunksClaimingMoreThanTheFileAreCut) {
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 4, 0, 0, 0,
                              1, 2, 3, 4, 'd', 'a', 't', 'a', 0, 0, 0, 0xC0, 9, 8, 7};
  std::vector<uint8_t> out;
  EXPECT_EQ(qor::pcm2wav(wav.data(), wav.size(), out), 1);
  ASSERT_EQ(out.size(), wav.size());
  EXPECT_EQ(u32(out.data() + 16), 4u);   // fits: unchanged
  EXPECT_EQ(u32(out.data() + 28), 3u);   // the three bytes that are there
  EXPECT_EQ(std::memcmp(out.data() + 32, wav.data() + 32, 3), 0);
}

// One pass of the effect over a buffer of `values`, from `pos`, of a sound
// whose value at index i is i + 1 (so 0 in the buffer means "not written").
struct PassCase {
  const char* name;
  int32_t frequency, pos, end;
  bool loop;
  int values;
  std::vector<int16_t> buffer;  // expected
  int32_t pos_after, frequency_after;
  bool ended;
};

class FreqPass : public testing::TestWithParam<PassCase> {};

TEST_P(FreqPass, FollowsTheRule) {
  const PassCase& c = GetParam();
  std::vector<int16_t> data(size_t(c.end));
  for (size_t i = 0; i < data.size(); i++) data[i] = int16_t(i + 1);
  qor::ChannelRecord ch;
  ch.frecuencia = c.frequency;
  ch.pos = c.pos;
  std::vector<int16_t> buf(size_t(c.values), -7);
  bool ended = qor::freq_pass(ch, data.data(), c.end, c.loop, buf.data(), c.values);
  EXPECT_EQ(buf, c.buffer);
  EXPECT_EQ(ch.pos.load(), c.pos_after);
  EXPECT_EQ(ch.frecuencia.load(), c.frequency_after);
  EXPECT_EQ(ended, c.ended);
}

INSTANTIATE_TEST_SUITE_P(
    Sound, FreqPass,
    testing::Values(
        // At most values - 1 values are written; the last is always 0.
        PassCase{"own_speed", 256, 0, 100, false, 6, {1, 2, 3, 4, 5, 0}, 5, 256, false},
        PassCase{"twice", 512, 0, 100, false, 6, {1, 3, 5, 7, 9, 0}, 10, 512, false},
        PassCase{"half", 128, 4, 100, false, 6, {5, 5, 6, 6, 7, 0}, 6, 128, false},
        // Above 1024 the effect stores 1024 and steps by 4.
        PassCase{"clamped_up", 2000, 0, 100, false, 4, {1, 5, 9, 0}, 12, 1024, false},
        PassCase{"clamped_down", -3, 2, 100, false, 4, {3, 3, 3, 0}, 2, 0, false},
        // The end: the rest of the pass is silent; a loop restarts at 0.
        PassCase{"ends", 256, 7, 10, false, 8, {8, 9, 10, 0, 0, 0, 0, 0}, 10, 256, true},
        PassCase{"loops", 256, 7, 10, true, 8, {8, 9, 10, 0, 0, 0, 0, 0}, 0, 256, false},
        PassCase{"ends_exactly", 256, 5, 10, false, 6, {6, 7, 8, 9, 10, 0}, 10, 256, true},
        // The leftover fraction of v is dropped: 3 x 0.75 = 2.25 -> 2.
        PassCase{"fraction_dropped", 192, 0, 100, false, 4, {1, 1, 2, 0}, 2, 192, false},
        PassCase{"one_value", 256, 3, 100, false, 1, {0}, 3, 256, false}),
    [](const testing::TestParamInfo<PassCase>& p) { return p.param.name; });

}  // namespace
