#include "host/input/file_audio_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/export_process.h"

namespace {

// Sound stored exactly (16-bit PCM in Matroska), so that the reader's placing of each
// block is all that can move a sample: clicks at known samples over a quiet tone, read
// at 48 kHz as the export reads it, a 30 fps frame's worth at a time.
struct SeamCase {
  const char* name;
  int32_t rate;          // Hz, the file's
  int32_t blockSamples;  // per packet; 1024 at 48 or 44.1 kHz is no whole millisecond
  double gapFrom = 0.0;  // seconds; the blocks from here to gapTo are left out
  double gapTo = 0.0;
  bool Gap(double t) const { return t >= gapFrom && t < gapTo; }
};

void PrintTo(const SeamCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kReadRate = 48000;
constexpr int32_t kReadLength = kReadRate / 30;
constexpr double kSeconds = 2.0;
// A click every 0.1 s from 0.05 s: each on a sample of 44.1 kHz that is also one of
// 48 kHz (a multiple of 147, which is 160 of 48 kHz).
constexpr double kFirstClick = 0.05;
constexpr double kClickEvery = 0.1;
constexpr int16_t kClick = 16384;
constexpr double kToneLevel = 300.0;

int16_t SourceSample(int32_t rate, int64_t at) {
  const int64_t every = std::llround(kClickEvery * rate);
  if (at >= std::llround(kFirstClick * rate) && (at - std::llround(kFirstClick * rate)) % every == 0) return kClick;
  return static_cast<int16_t>(std::lround(kToneLevel * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(at) / rate)));
}

std::vector<int16_t> ReadAll(FileAudioReader& reader) {
  std::vector<int16_t> sound;
  for (int32_t start = 0;; start += kReadLength) {
    int32_t read = 0;
    const int16_t* samples = reader.Read(start, kReadLength, &read);
    if (samples == nullptr) return sound;
    sound.insert(sound.end(), samples, samples + read);
    if (read < kReadLength) return sound;
  }
}

// The sample of the loudest value within half a click's spacing of at; -1 when that
// stretch is quiet.
int64_t ClickNear(const std::vector<int16_t>& sound, int64_t at) {
  const int64_t reach = std::llround(kClickEvery * kReadRate / 2);
  int64_t loudest = -1;
  int peak = kClick / 4;
  for (int64_t i = std::max<int64_t>(0, at - reach); i < std::min<int64_t>(sound.size(), at + reach); ++i)
    if (std::abs(sound[static_cast<size_t>(i)]) > peak) {
      peak = std::abs(sound[static_cast<size_t>(i)]);
      loudest = i;
    }
  return loudest;
}

// The clicks over the tone as raw signed 16-bit mono at rate, for ffmpeg to read.
std::vector<std::string> WriteClicks(const ExportProcess& folder, int32_t rate) {
  const std::string raw = folder.Path("sound.pcm");
  std::ofstream out(raw, std::ios::binary);
  for (int64_t i = 0; i < std::llround(kSeconds * rate); ++i) {
    const int16_t sample = SourceSample(rate, i);
    out.write(reinterpret_cast<const char*>(&sample), sizeof sample);
  }
  return {"-f", "s16le", "-ar", std::to_string(rate), "-ac", "1", "-i", raw};
}

class FileAudioSeamTest : public ::testing::TestWithParam<SeamCase> {};

TEST_P(FileAudioSeamTest, EveryClickLandsOnItsOwnSample) {
  const SeamCase& c = GetParam();
  ExportProcess folder(std::string("audio-seams-") + c.name);
  std::string filters = "asetnsamples=p=0:n=" + std::to_string(c.blockSamples);
  if (c.gapTo > c.gapFrom) {
    char select[80];
    std::snprintf(select, sizeof select, ",aselect='not(between(t\\,%g\\,%g))'", c.gapFrom, c.gapTo);
    filters += select;
  }
  const std::string clip = folder.Path("sound.mkv");
  std::string log;
  std::vector<std::string> make{"ffmpeg", "-v", "error", "-y"};
  for (const std::string& a : WriteClicks(folder, c.rate)) make.push_back(a);
  make.insert(make.end(), {"-af", filters, "-c:a", "pcm_s16le", clip});
  ASSERT_TRUE(RunCommand(make, &log)) << log;

  FileAudioReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(clip, kReadRate, 1, &error)) << error;
  reader.StartTimelineAt(0);
  const std::vector<int16_t> sound = ReadAll(reader);
  ASSERT_NEAR(static_cast<double>(sound.size()), kSeconds * kReadRate, kReadRate / 100);

  for (int k = 0; kFirstClick + k * kClickEvery < kSeconds; ++k) {
    const double t = kFirstClick + k * kClickEvery;
    const int64_t at = std::llround(t * kReadRate);
    // Where the file holds no sound, the reader gives silence.
    EXPECT_EQ(ClickNear(sound, at), c.Gap(t) ? -1 : at) << "the click at " << t << " s";
  }
  // At the file's own rate nothing is resampled: every sample is the file's.
  if (c.rate == kReadRate && c.gapTo <= c.gapFrom) {
    int64_t differ = 0, first = -1;
    for (size_t i = 0; i < sound.size(); ++i)
      if (sound[i] != SourceSample(c.rate, static_cast<int64_t>(i)) && differ++ == 0) first = static_cast<int64_t>(i);
    EXPECT_EQ(differ, 0) << "the first at sample " << first;
  }
}

const SeamCase kSeamCases[] = {
    {"matroska_48k_times_in_milliseconds", 48000, 1024},
    {"matroska_44k_times_in_milliseconds_resampled", 44100, 1024},
    // Blocks of 10 ms, each timed exactly, none from 0.5 to 0.8 s: after the gap the
    // sound lies at its own time, the end of the block before still in the resampler.
    {"matroska_44k_gap_resampled", 44100, 441, 0.5, 0.8},
};

INSTANTIATE_TEST_SUITE_P(Layouts, FileAudioSeamTest, ::testing::ValuesIn(kSeamCases),
                         [](const ::testing::TestParamInfo<SeamCase>& tested) {
                           return std::string(tested.param.name);
                         });

// A packet that holds its frame and then bytes that do not decode: the decoder gives the
// frame and refuses the rest on the call after, and the sound goes on past it.
TEST(FileAudioReader, SoundGoesOnPastAPacketThatDoesNotDecodeWhole) {
  ExportProcess folder("audio-refused");
  const std::string made = folder.Path("made.aac");
  std::vector<std::string> make{"ffmpeg", "-v", "error", "-y"};
  for (const std::string& a : WriteClicks(folder, kReadRate)) make.push_back(a);
  make.insert(make.end(), {"-c:a", "aac", "-f", "adts", made});
  std::string log;
  ASSERT_TRUE(RunCommand(make, &log)) << log;
  // ADTS frames, each led by its header, whose 13-bit length counts the header too.
  const std::string whole = ReadFile(made);
  std::vector<size_t> frames;
  for (size_t at = 0; at + 7 <= whole.size();) {
    frames.push_back(at);
    const auto byte = [&](size_t k) { return static_cast<size_t>(static_cast<uint8_t>(whole[at + k])); };
    ASSERT_EQ(byte(0), 0xFFu) << "no ADTS header at byte " << at;
    at += (byte(3) & 3) << 11 | byte(4) << 3 | byte(5) >> 5;
  }
  // One frame in the middle made longer by bytes that begin a channel pair, which a mono
  // stream does not have.
  const size_t longer = frames[frames.size() / 2];
  const size_t end = frames[frames.size() / 2 + 1];
  const std::string junk(16, '\x20');
  std::string bytes = whole.substr(0, end) + junk + whole.substr(end);
  const size_t length = end - longer + junk.size();
  bytes[longer + 3] = static_cast<char>((static_cast<uint8_t>(bytes[longer + 3]) & ~3u) | (length >> 11 & 3));
  bytes[longer + 4] = static_cast<char>(length >> 3 & 0xFF);
  bytes[longer + 5] = static_cast<char>((static_cast<uint8_t>(bytes[longer + 5]) & 0x1Fu) | (length & 7) << 5);
  const std::string clip = folder.Path("refused.aac");
  std::ofstream(clip, std::ios::binary) << bytes;

  FileAudioReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(clip, kReadRate, 1, &error)) << error;
  reader.StartTimelineAt(0);
  const std::vector<int16_t> sound = ReadAll(reader);
  EXPECT_GT(reader.decodeErrors(), 0) << "the fixture decodes whole";
  // No edit list hides the encoder's delay here: the clicks keep their spacing, to a
  // sample or two of AAC's, from the second on (the encoder's first is fainter).
  const int64_t second = ClickNear(sound, std::llround((kFirstClick + kClickEvery) * kReadRate));
  ASSERT_GE(second, 0);
  for (int k = 2; kFirstClick + k * kClickEvery < kSeconds; ++k) {
    const int64_t at = second + std::llround((k - 1) * kClickEvery * kReadRate);
    EXPECT_LE(std::abs(ClickNear(sound, at) - at), 2)
        << "click " << k << " at " << ClickNear(sound, at) << ", not " << at;
  }
}

}  // namespace
