/*
 * Generates a test timeline: scrolling colour bands with the frame number on top, a white flash as
 * each second begins, and a quiet tone with a beep that starts with the flash. OpenBuiltin fixes
 * the format and prepares the band rows; pictures and samples are then computed from their index
 * alone, so they can be requested in any order. Returned blocks belong to the handle: a picture
 * outlasts one further video call, while samples last until the next audio call. Frame rate is the
 * fraction rate/scale throughout.
 */
#include "host/input/builtin_source.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "host/input/digit_glyphs.h"
#include "host/input/frame_source.h"

namespace {

constexpr int32_t kBands = 6;
constexpr int32_t kGlyphAdvance = kGlyphWidth + 1;  // font pixels from one digit to the next
constexpr double kToneHz = 440.0;
constexpr double kToneLevel = 0.03;  // about -30 dBFS
constexpr double kBeepHz = 1000.0;
constexpr double kBeepLevel = 0.5;  // about -6 dBFS

struct BuiltinTimeline {
  SourceTimeline timeline;
  NumberPlacement number;
  int32_t rowBytes;
  int64_t sampleCount;  // sample frames, as long as the pictures last
  int64_t beepSamples;
  // Each band's row pattern, repeated twice so any scroll offset is one block copy.
  std::vector<uint8_t> bandRows;
  std::vector<int32_t> bandSpeed;  // pixels a frame, signed
  // The last two frames drawn, so the block of the previous call survives the next one
  // and a frame asked for again while it is one of them is not drawn again (a re-timed
  // export asks for each source frame up to three times in a row).
  std::vector<uint8_t> frames[2];
  int32_t drawn[2] = {-1, -1};  // the frame each holds; -1: none yet
  int last = 0;                 // the one the previous call returned
  std::vector<int16_t> audio;
};

BuiltinTimeline* Timeline(SourceHandle* handle) { return reinterpret_cast<BuiltinTimeline*>(handle); }

// A dim, saturated colour wheel: the flash must stand far above any band in brightness.
void HueToBgr(double hue, uint8_t* bgr) {
  double channel[3];
  for (int c = 0; c < 3; ++c) {
    double phase = hue + static_cast<double>(c) / 3.0;
    channel[c] = 0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * phase);
  }
  // channel runs from 0 to 1, so each byte lies between 30 and 150, against 255 in the flash.
  for (int c = 0; c < 3; ++c) bgr[c] = static_cast<uint8_t>(30.0 + 120.0 * channel[c]);
}

void BuildBands(BuiltinTimeline& t) {
  const int32_t width = t.timeline.width;
  const size_t patternBytes = static_cast<size_t>(width) * 3 * 2;
  t.bandRows.assign(patternBytes * kBands, 0);
  for (int32_t b = 0; b < kBands; ++b) {
    uint8_t* row = t.bandRows.data() + patternBytes * static_cast<size_t>(b);
    for (int32_t x = 0; x < width; ++x) {
      // The hue makes one full turn across the width, so the pattern joins up with its own copy
      // without a seam. Each band starts a sixth of a turn further on.
      double hue = static_cast<double>(x) / width + static_cast<double>(b) / kBands;
      HueToBgr(hue, row + static_cast<size_t>(x) * 3);
    }
    std::memcpy(row + static_cast<size_t>(width) * 3, row, static_cast<size_t>(width) * 3);
    // A width of 1920 gives a base of 6, so the bands move by 6, -12, 18, -24, 30 and -36 pixels a
    // frame.
    int32_t speed = std::max(1, width / 320) * (b + 1);
    t.bandSpeed.push_back(b % 2 == 0 ? speed : -speed);
  }
}

// Takes coordinates from the top left and flips them, as the buffer stores the bottom row first.
// Nothing is clipped, so the rectangle must lie inside the picture. One value fills all three
// channels, which allows only greys.
void FillRect(BuiltinTimeline& t, uint8_t* frame, int32_t left, int32_t top, int32_t w, int32_t h, uint8_t value) {
  const int32_t height = t.timeline.height;
  for (int32_t y = top; y < top + h; ++y) {
    uint8_t* row = frame + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(t.rowBytes);
    std::memset(row + static_cast<size_t>(left) * 3, value, static_cast<size_t>(w) * 3);
  }
}

void DrawNumber(BuiltinTimeline& t, uint8_t* frame, int32_t value, bool flash) {
  const NumberPlacement& n = t.number;
  // A pixel size of 0 means the picture is too small for the number.
  if (n.pixel == 0) return;
  const uint8_t ink = flash ? 0 : 255;
  FillRect(t, frame, n.left - n.pixel, n.top - n.pixel, (n.digits * kGlyphAdvance + 1) * n.pixel,
           (kGlyphHeight + 2) * n.pixel, flash ? 255 : 0);
  // Digits are taken from the right, and the fixed count leaves leading zeros: 57 with four digits
  // is drawn as 0057.
  for (int32_t d = n.digits - 1; d >= 0; --d) {
    int digit = value % 10;
    value /= 10;
    int32_t left = n.left + d * kGlyphAdvance * n.pixel;
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int column = 0; column < kGlyphWidth; ++column)
        if (GlyphPixel(digit, column, row))
          FillRect(t, frame, left + column * n.pixel, n.top + row * n.pixel, n.pixel, n.pixel, ink);
  }
}

void RenderFrame(BuiltinTimeline& t, int32_t index, uint8_t* frame) {
  const SourceTimeline& s = t.timeline;
  const size_t rowBytes = static_cast<size_t>(t.rowBytes);
  const bool flash = BuiltinFrameFlashes(index, s.rate, s.scale);
  if (flash) {
    std::memset(frame, 255, rowBytes * static_cast<size_t>(s.height));
  } else {
    const size_t patternBytes = rowBytes * 2;
    for (int32_t b = 0; b < kBands; ++b) {
      // The remainder of a negative product is negative, so the width is added before the second
      // remainder. At width 320 and speed -2, frame 3 gives -6 and then 314, which keeps the copy
      // inside the doubled row.
      int64_t shift = static_cast<int64_t>(index) * t.bandSpeed[static_cast<size_t>(b)] % s.width;
      size_t offset = static_cast<size_t>((shift + s.width) % s.width) * 3;
      const uint8_t* source = t.bandRows.data() + patternBytes * static_cast<size_t>(b) + offset;
      // Both edges come from the same formula, so bands meet without gaps even if the height does
      // not divide by six: 100 rows split at 16, 33, 50, 66 and 83.
      int32_t first = s.height * b / kBands;
      int32_t last = s.height * (b + 1) / kBands;
      for (int32_t y = first; y < last; ++y)
        std::memcpy(frame + static_cast<size_t>(s.height - 1 - y) * rowBytes, source, rowBytes);
    }
  }
  DrawNumber(t, frame, index, flash);
}

// Rounds up to the first frame that does not start before the second. At 30000/1001, second 1
// gives 30, since 29.97 frames have passed by then.
int64_t FirstFrameOfSecond(int64_t second, int32_t rate, int32_t scale) { return (second * rate + scale - 1) / scale; }

// The first sample frame at or after the start of the flash of that second.
int64_t BeepStart(int64_t second, const SourceTimeline& s) {
  int64_t frame = FirstFrameOfSecond(second, s.rate, s.scale);
  // Multiplying before the one division avoids adding up rounding errors. Frame 30 at 30000/1001
  // and 48000 Hz starts at sample frame 48048.
  int64_t numerator = frame * s.scale * s.audioRate;
  return (numerator + s.rate - 1) / s.rate;
}

double SampleValue(const BuiltinTimeline& t, int64_t sample) {
  const SourceTimeline& s = t.timeline;
  const double rate = s.audioRate;
  // The tone makes 440 whole cycles a second, so wrapping the sample number at each second causes
  // no jump and keeps the sine's argument small.
  double value =
      kToneLevel * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(sample % s.audioRate) / rate);
  int64_t second = sample / s.audioRate;
  // A beep does not start before its own second, so later seconds need no check, but the previous
  // second's beep may still be sounding.
  for (int64_t k = std::max<int64_t>(0, second - 1); k <= second; ++k) {
    int64_t begin = BeepStart(k, s);
    if (sample >= begin && sample < begin + t.beepSamples)
      value += kBeepLevel * std::sin(2.0 * std::numbers::pi * kBeepHz * static_cast<double>(sample - begin) / rate);
  }
  return value;
}

SourceHandle* OpenBuiltin(const SourceOptions& options, SourceTimeline* timeline, std::string*) {
  auto* t = new BuiltinTimeline{};
  t->timeline = {options.width,
                 options.height,
                 options.rate,
                 options.scale,
                 options.frameCount,
                 options.audioRate > 0 ? options.audioRate : 48000,
                 options.audioChannels > 0 ? options.audioChannels : 2,
                 {},
                 {}};
  const SourceTimeline& s = t->timeline;
  t->number = BuiltinNumberPlacement(s.width, s.height, s.frameCount);
  t->rowBytes = s.width * 3;
  // The cast comes first so that the whole product is 64-bit. 300 frames at 30000/1001 and 48000
  // Hz make 480480 sample frames.
  t->sampleCount = static_cast<int64_t>(s.frameCount) * s.scale * s.audioRate / s.rate;
  // The beep lasts as long as the flash.
  t->beepSamples = static_cast<int64_t>(BuiltinFlashFrames(s.rate, s.scale)) * s.scale * s.audioRate / s.rate;
  BuildBands(*t);
  for (auto& frame : t->frames) frame.resize(static_cast<size_t>(t->rowBytes) * static_cast<size_t>(s.height));
  *timeline = s;
  return reinterpret_cast<SourceHandle*>(t);
}

const uint8_t* BuiltinVideo(SourceHandle* handle, int32_t frame) {
  BuiltinTimeline& t = *Timeline(handle);
  if (frame < 0 || frame >= t.timeline.frameCount) return nullptr;
  for (int k = 0; k < 2; ++k)
    if (t.drawn[k] == frame) {
      // Marking this buffer as the last returned sends the next new frame to the other one, so
      // this block survives that call.
      t.last = k;
      return t.frames[k].data();
    }
  // Switches to the buffer that was not returned last, leaving the caller's previous picture
  // intact.
  t.last ^= 1;
  t.drawn[t.last] = frame;
  RenderFrame(t, frame, t.frames[t.last].data());
  return t.frames[t.last].data();
}

const int16_t* BuiltinAudio(SourceHandle* handle, int32_t start, int32_t length, int32_t* read) {
  BuiltinTimeline& t = *Timeline(handle);
  *read = 0;
  if (start < 0 || length <= 0 || start >= t.sampleCount) return nullptr;
  // A request past the end is shortened: with 480480 sample frames, 1024 from 480000 gives 480.
  int32_t count = static_cast<int32_t>(std::min<int64_t>(length, t.sampleCount - start));
  const int32_t channels = t.timeline.audioChannels;
  t.audio.resize(static_cast<size_t>(count) * static_cast<size_t>(channels));
  for (int32_t i = 0; i < count; ++i) {
    // The tone and one beep together peak at 0.53, about 17367 after scaling, within the 16-bit
    // range.
    auto value = static_cast<int16_t>(std::lround(SampleValue(t, int64_t{start} + i) * 32767.0));
    std::fill_n(t.audio.begin() + static_cast<std::ptrdiff_t>(i) * channels, channels, value);
  }
  *read = count;
  return t.audio.data();
}

void CloseBuiltin(SourceHandle* handle) { delete Timeline(handle); }

}  // namespace

// A tenth of a second in whole frames, but at least one so slow rates still flash: 30000/1001
// gives 3, and one frame a second gives 1.
int32_t BuiltinFlashFrames(int32_t rate, int32_t scale) {
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(0.1 * rate / scale)));
}

bool BuiltinFrameFlashes(int64_t frame, int32_t rate, int32_t scale) {
  int64_t second = frame * scale / rate;
  // The frame's second is rounded down and that second's first frame rounded up, so the difference
  // is not negative. At 30000/1001, frames 30 to 32 flash and frame 33 does not.
  return frame - FirstFrameOfSecond(second, rate, scale) < BuiltinFlashFrames(rate, scale);
}

// Sizes the number for the highest frame index, so it keeps its place and width through the whole
// timeline: 300 frames end at 299 and need three digits.
NumberPlacement BuiltinNumberPlacement(int32_t width, int32_t height, int32_t frameCount) {
  int32_t digits = 1;
  for (int32_t last = std::max(0, frameCount - 1); last >= 10; last /= 10) ++digits;
  // Plate: one font pixel of margin around the digits.
  int32_t plateColumns = digits * kGlyphAdvance + 1;
  int32_t plateRows = kGlyphHeight + 2;
  // A height of 1080 asks for 20 picture pixels per font pixel; the other two limits reduce that
  // until the plate fits.
  int32_t pixel = std::min({std::max(1, height / 54), width / plateColumns, height / plateRows});
  if (pixel < 1) return {0, 0, 0, digits};
  // The plate is centred, and the extra pixel moves from its edge to the first digit; DrawNumber
  // steps back by the same amount to fill the plate.
  int32_t left = (width - plateColumns * pixel) / 2 + pixel;
  int32_t top = (height - plateRows * pixel) / 2 + pixel;
  return {left, top, pixel, digits};
}

const FrameSource kBuiltinSource = {
    .name = "built-in timeline",
    .open = OpenBuiltin,
    .getVideo = BuiltinVideo,
    .getAudio = BuiltinAudio,
    .shortfall = [](SourceHandle*) { return std::string(); },
    .close = CloseBuiltin,
};
