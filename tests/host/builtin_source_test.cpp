#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/input/builtin_source.h"
#include "host/input/digit_glyphs.h"
#include "host/input/frame_source.h"

namespace {

// Ties the handle to a scope: the timeline is closed even when an ASSERT leaves the test early.
// The error text of open is dropped here.
struct OpenTimeline {
  SourceHandle* handle = nullptr;
  SourceTimeline timeline{};
  explicit OpenTimeline(SourceOptions options) {
    std::string error;
    handle = kBuiltinSource.open(options, &timeline, &error);
  }
  ~OpenTimeline() { kBuiltinSource.close(handle); }
};

// The audio fields keep their defaults; a test that needs others sets them on the result before
// opening.
SourceOptions Options(int32_t width, int32_t height, int32_t rate, int32_t scale, int32_t frames) {
  SourceOptions options;
  options.width = width;
  options.height = height;
  options.rate = rate;
  options.scale = scale;
  options.frameCount = frames;
  return options;
}

// Reads the burnt-in number back the way a viewer sees the picture: top row first.
std::string ReadNumber(const uint8_t* frame, int32_t width, int32_t height, int32_t frameCount) {
  NumberPlacement n = BuiltinNumberPlacement(width, height, frameCount);
  std::string text;
  for (int32_t d = 0; d < n.digits; ++d) {
    char found = '?';
    for (int digit = 0; digit < 10; ++digit) {
      bool matches = true;
      for (int row = 0; row < kGlyphHeight && matches; ++row) {
        for (int column = 0; column < kGlyphWidth && matches; ++column) {
          // Samples the middle of each glyph cell. A digit advances by kGlyphWidth + 1 cells,
          // which leaves one blank column between digits.
          int32_t x = n.left + (d * (kGlyphWidth + 1) + column) * n.pixel + n.pixel / 2;
          int32_t y = n.top + row * n.pixel + n.pixel / 2;
          // Rows are stored bottom first, three bytes a pixel, so row y as seen from the top lies
          // at height - 1 - y: in a picture 36 high, the top row is stored row 35.
          const uint8_t* pixel = frame + (static_cast<size_t>(height - 1 - y) * width + x) * 3;
          bool ink = pixel[0] > 128;
          matches = ink == GlyphPixel(digit, column, row);
        }
      }
      // A digit counts only if its whole cell pattern matches; otherwise the '?' stays and shows
      // up in the failed comparison.
      if (matches) found = static_cast<char>('0' + digit);
    }
    text += found;
  }
  return text;
}

TEST(BuiltinSource, FrameNumberReadsUprightAtEverySize) {
  struct Case {
    int32_t width, height, frames, frame;
    const char* text;
  };
  // The number is padded to the digits of the last frame, not of the count: 100000 frames end at
  // 99999, so five digits, and frame 7 of 300 reads "007".
  for (const Case& c :
       {Case{1920, 1080, 300, 7, "007"}, Case{320, 180, 1800, 1234, "1234"}, Case{64, 36, 100000, 98765, "98765"}}) {
    OpenTimeline t(Options(c.width, c.height, 30, 1, c.frames));
    // Frame 1 of a second never flashes: the number is white on black.
    const uint8_t* frame = kBuiltinSource.getVideo(t.handle, c.frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(ReadNumber(frame, c.width, c.height, c.frames), c.text) << c.width << "x" << c.height;
  }
}

TEST(BuiltinSource, PictureMovesAndStaysInsideTheTimeline) {
  OpenTimeline t(Options(160, 90, 30, 1, 60));
  const size_t bytes = 160 * 90 * 3;
  const uint8_t* earlier = kBuiltinSource.getVideo(t.handle, 4);
  std::vector<uint8_t> first(earlier, earlier + bytes);
  const uint8_t* later = kBuiltinSource.getVideo(t.handle, 5);
  EXPECT_NE(std::vector<uint8_t>(later, later + bytes), first);
  // The earlier block survives the next call: the plug-in blends the two.
  EXPECT_EQ(std::vector<uint8_t>(earlier, earlier + bytes), first);
  // 60 frames are numbered 0 to 59, so 60 is the first index past the end.
  EXPECT_EQ(kBuiltinSource.getVideo(t.handle, 60), nullptr);
  EXPECT_EQ(kBuiltinSource.getVideo(t.handle, -1), nullptr);
}

// A re-timed export asks for source frames as 30 to 60 fps does: each for its own output
// frame and as the earlier and the later of a blend. A frame asked for again while it is
// one of the last two drawn is the block already drawn, not drawn again; every block
// holds the picture a fresh timeline draws.
TEST(BuiltinSource, AFrameAskedForAgainInTurnIsNotDrawnAgain) {
  const SourceOptions options = Options(160, 90, 30, 1, 60);
  OpenTimeline t(options), fresh(options);
  const size_t bytes = 160 * 90 * 3;
  const int32_t asked[] = {0, 0, 1, 1, 1, 2, 2, 3, 2, 3, 3};
  std::vector<const uint8_t*> blocks;
  for (const int32_t frame : asked) {
    blocks.push_back(kBuiltinSource.getVideo(t.handle, frame));
    const std::vector<uint8_t> got(blocks.back(), blocks.back() + bytes);
    const uint8_t* drawn = kBuiltinSource.getVideo(fresh.handle, frame);
    EXPECT_EQ(got, std::vector<uint8_t>(drawn, drawn + bytes)) << "frame " << frame;
  }
  // {call, the earlier call whose block it returns}
  for (const auto& [call, same] : {std::pair{1, 0}, {3, 2}, {4, 2}, {6, 5}, {8, 5}, {9, 7}, {10, 7}})
    EXPECT_EQ(blocks[size_t(call)], blocks[size_t(same)]) << "call " << call;
}

double FrameMean(const uint8_t* frame, size_t bytes) {
  double sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum += frame[i];
  return sum / static_cast<double>(bytes);
}

TEST(BuiltinSource, FlashAndBeepStartTogetherOnceASecond) {
  struct Case {
    int32_t rate, scale, audioRate;
  };
  for (const Case& c : {Case{30, 1, 48000}, Case{30000, 1001, 48000}, Case{24, 1, 44100}, Case{60, 1, 32000}}) {
    // Five seconds of frames, rounded down: 30000 * 5 / 1001 is 149.
    SourceOptions options = Options(64, 36, c.rate, c.scale, c.rate * 5 / c.scale);
    options.audioRate = c.audioRate;
    OpenTimeline t(options);
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale));
    std::vector<double> flashes;
    bool lit = false;
    for (int32_t f = 0; f < t.timeline.frameCount; ++f) {
      // Only the change from dark to lit is a flash start, so a flash that spans several frames is
      // counted once.
      bool now = FrameMean(kBuiltinSource.getVideo(t.handle, f), 64 * 36 * 3) > 200;
      if (now && !lit) flashes.push_back(static_cast<double>(f) * c.scale / c.rate);
      lit = now;
    }
    std::vector<double> beeps;
    // Starts at a full second of quiet so that a beep on the very first sample is counted.
    int32_t quiet = c.audioRate;
    for (int32_t start = 0;; start += 1000) {
      int32_t read = 0;
      const int16_t* samples = kBuiltinSource.getAudio(t.handle, start, 1000, &read);
      if (samples == nullptr) break;
      for (int32_t i = 0; i < read; ++i) {
        EXPECT_EQ(samples[2 * i], samples[2 * i + 1]);
        if (std::abs(samples[2 * i]) > 4000) {
          // A tone dips below the threshold at each zero crossing. Only a loud sample after more
          // than a fifth of a second of quiet, 9600 samples at 48000 Hz, opens a new beep.
          if (quiet > c.audioRate / 5) beeps.push_back(static_cast<double>(start + i) / c.audioRate);
          quiet = 0;
        } else {
          ++quiet;
        }
      }
    }
    ASSERT_EQ(flashes.size(), 5u);
    ASSERT_EQ(beeps.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
      // A flash falls on the first frame at or after its second. At 30000/1001, frame 29 is at
      // 0.968 s and frame 30 at 1.001 s, so the flash of second 1 is at 1.001 s.
      EXPECT_GE(flashes[k], static_cast<double>(k));
      EXPECT_LT(flashes[k], static_cast<double>(k) + static_cast<double>(c.scale) / c.rate);
      // The beep's first loud sample lies within a quarter period of 1 kHz of the flash.
      EXPECT_NEAR(beeps[k], flashes[k], 0.0003);
    }
  }
}

TEST(BuiltinSource, SoundLastsAsLongAsThePictures) {
  SourceOptions options = Options(64, 36, 30, 1, 45);  // 1.5 s
  options.audioChannels = 1;
  OpenTimeline t(options);
  EXPECT_EQ(t.timeline.audioRate, 48000);
  EXPECT_EQ(t.timeline.audioChannels, 1);
  // 1.5 s at 48000 Hz are 72000 samples. From 71000 only 1000 of the 2000 asked for are left, and
  // from 72000 there is nothing: null, and a count of 0. The -1 here shows that the count is
  // really written.
  int32_t read = -1;
  EXPECT_NE(kBuiltinSource.getAudio(t.handle, 71000, 2000, &read), nullptr);
  EXPECT_EQ(read, 1000);
  EXPECT_EQ(kBuiltinSource.getAudio(t.handle, 72000, 2000, &read), nullptr);
  EXPECT_EQ(read, 0);
}

}  // namespace
