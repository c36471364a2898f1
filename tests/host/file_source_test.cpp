#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "host/input/frame_source.h"
#include "tests/host/export_process.h"
#include "tests/support/level_frames.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kFrames = 48;

// A tenth of a second of 1 kHz at half of full scale, starting at 1 s, over a quiet tone.
constexpr char kBeepAtOneSecond[] =
    "aevalsrc=exprs=0.5*sin(2*PI*1000*t)*between(t\\,1\\,1.1)+0.02*sin(2*PI*440*t):s=44100:d=2";

// Frame i: the upper half grey at this level, the lower half black.
int Level(int32_t frame) { return 10 + 5 * frame; }

// A 2-second clip made by ffmpeg's command-line tool: 24 fps H.264 with B-frames and a
// key frame every 12 frames, so fetching by index has to reorder and seek; 44.1 kHz mono
// AAC, whose encoder delay the file's edit list hides.
class FileSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ExportProcess("file-source");
    std::string raw = folder_->Path("frames.bgr");
    WriteLevelFrames(raw, kWidth, kHeight, kFrames, Level);
    clip_ = folder_->Path("clip.mp4");
    std::string log;
    made_ = RunCommand(
        {"ffmpeg", "-v", "error", "-y", "-f",       "rawvideo", "-pix_fmt",       "bgr24", "-s",      "64x48", "-r",
         "24",     "-i", raw,     "-f", "lavfi",    "-i",       kBeepAtOneSecond, "-c:v",  "libx264", "-qp",   "0",
         "-g",     "12", "-bf",   "2",  "-pix_fmt", "yuv420p",  "-c:a",           "aac",   "-ac",     "1",     clip_},
        &log);
    if (!made_) log_ = log;
  }
  static void TearDownTestSuite() { delete folder_; }

  void SetUp() override {
    ASSERT_TRUE(made_) << log_;
    SourceOptions options;
    options.inputPath = clip_;
    options.audioRate = audioRate_;
    options.audioChannels = audioChannels_;
    std::string error;
    handle_ = kFileSource.open(options, &timeline_, &error);
    ASSERT_NE(handle_, nullptr) << error;
  }
  void TearDown() override {
    if (handle_ != nullptr) kFileSource.close(handle_);
  }

  // The frame's level, checking that the picture came through bottom row first.
  int FrameLevel(const uint8_t* frame) {
    int bottom = frame[0];
    int top = frame[(kHeight - 1) * kWidth * 3 + 1];
    EXPECT_LE(bottom, 3);
    return top;
  }

  int32_t TotalSamples() {
    int32_t total = 0;
    for (;;) {
      int32_t read = 0;
      if (kFileSource.getAudio(handle_, total, 1000, &read) == nullptr) return total;
      EXPECT_GT(read, 0);
      total += read;
      if (read < 1000) {
        EXPECT_EQ(kFileSource.getAudio(handle_, total, 1000, &read), nullptr);
        return total;
      }
    }
  }

  static ExportProcess* folder_;
  static std::string clip_;
  static bool made_;
  static std::string log_;
  int32_t audioRate_ = 0;
  int32_t audioChannels_ = 0;
  SourceHandle* handle_ = nullptr;
  SourceTimeline timeline_{};
};

ExportProcess* FileSourceTest::folder_ = nullptr;
std::string FileSourceTest::clip_;
bool FileSourceTest::made_ = false;
std::string FileSourceTest::log_;

TEST_F(FileSourceTest, TimelineComesFromTheFile) {
  EXPECT_EQ(timeline_.width, kWidth);
  EXPECT_EQ(timeline_.height, kHeight);
  EXPECT_EQ(timeline_.rate, 24);
  EXPECT_EQ(timeline_.scale, 1);
  EXPECT_EQ(timeline_.frameCount, kFrames);
  EXPECT_EQ(timeline_.audioRate, 44100);
  EXPECT_EQ(timeline_.audioChannels, 1);
}

TEST_F(FileSourceTest, FramesByIndexInAnyOrder) {
  for (int32_t i = 0; i < kFrames; ++i) {
    const uint8_t* frame = kFileSource.getVideo(handle_, i);
    ASSERT_NE(frame, nullptr) << i;
    EXPECT_NEAR(FrameLevel(frame), Level(i), 3) << "sequential " << i;
  }
  for (int32_t i : {40, 3, 47, 0, 25, 24, 12, 11, 47, 2, 30, 13}) {
    const uint8_t* frame = kFileSource.getVideo(handle_, i);
    ASSERT_NE(frame, nullptr) << i;
    EXPECT_NEAR(FrameLevel(frame), Level(i), 3) << "fetched out of order: " << i;
  }
  EXPECT_EQ(kFileSource.getVideo(handle_, kFrames), nullptr);
  EXPECT_EQ(kFileSource.getVideo(handle_, -1), nullptr);
}

TEST_F(FileSourceTest, EarlierBlockSurvivesTheNextFetch) {
  const uint8_t* earlier = kFileSource.getVideo(handle_, 10);
  const uint8_t* later = kFileSource.getVideo(handle_, 35);
  ASSERT_NE(earlier, nullptr);
  ASSERT_NE(later, nullptr);
  EXPECT_NEAR(FrameLevel(earlier), Level(10), 3);
  EXPECT_NEAR(FrameLevel(later), Level(35), 3);
}

// The first sample louder than a quarter of full scale, in sample frames from start.
int32_t FirstLoudSample(SourceHandle* handle, int32_t channels) {
  for (int32_t start = 0;; start += 1000) {
    int32_t read = 0;
    const int16_t* samples = kFileSource.getAudio(handle, start, 1000, &read);
    if (samples == nullptr) return -1;
    for (int32_t i = 0; i < read; ++i)
      if (std::abs(samples[i * channels]) > 8192) return start + i;
  }
}

TEST_F(FileSourceTest, SoundIsAllThereShortAtTheEndAndNullPastIt) {
  // The beep at 1 s stays at 1 s: the encoder's delay is not handed over as sound.
  EXPECT_NEAR(FirstLoudSample(handle_, 1), 44100, 20);
  int32_t read = 0;
  const int16_t* first = kFileSource.getAudio(handle_, 44150, 100, &read);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(read, 100);
  std::vector<int16_t> beep(first, first + read);
  EXPECT_GT(*std::max_element(beep.begin(), beep.end()), 8192);

  EXPECT_NEAR(TotalSamples(), 2 * 44100, 1024);
  // Asking again for an earlier stretch decodes again and gives the same samples.
  const int16_t* again = kFileSource.getAudio(handle_, 44150, 100, &read);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(read, 100);
  EXPECT_EQ(std::vector<int16_t>(again, again + read), beep);
}

class ResampledFileSourceTest : public FileSourceTest {
 protected:
  ResampledFileSourceTest() {
    audioRate_ = 48000;
    audioChannels_ = 2;
  }
};

TEST_F(ResampledFileSourceTest, SoundAtTheAskedRateAndChannels) {
  EXPECT_EQ(timeline_.audioRate, 48000);
  EXPECT_EQ(timeline_.audioChannels, 2);
  EXPECT_NEAR(TotalSamples(), 2 * 48000, 1200);
  EXPECT_NEAR(FirstLoudSample(handle_, 2), 48000, 20);
  int32_t read = 0;
  const int16_t* samples = kFileSource.getAudio(handle_, 48000, 500, &read);
  ASSERT_NE(samples, nullptr);
  for (int32_t i = 0; i < read; ++i) EXPECT_EQ(samples[2 * i], samples[2 * i + 1]);
}

TEST(FileSource, RefusesWhatItCannotExportNamingTheFile) {
  ExportProcess folder("file-source-refused");
  std::string text = folder.Path("notes.mp4");
  std::ofstream(text) << "not a media file\n";
  std::string sound = folder.Path("sound.m4a");
  ASSERT_TRUE(RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", sound}));
  // The index of an MP4 written without fast start is at its end: the head alone has
  // no moov box.
  std::string whole = folder.Path("whole.mp4");
  ASSERT_TRUE(RunCommand(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=64x48:d=1", "-c:v", "libx264", whole}));
  std::string damaged = folder.Path("damaged.mp4");
  ASSERT_TRUE(RunCommand({"cp", whole, damaged}));
  ASSERT_EQ(truncate(damaged.c_str(), 2000), 0);
  // Lists that name other files: nothing but the file given is opened.
  std::string concat = folder.Path("list.ffconcat");
  std::ofstream(concat) << "ffconcat version 1.0\nfile whole.mp4\n";
  std::string playlist = folder.Path("list.m3u8");
  std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1,\nwhole.mp4\n#EXT-X-ENDLIST\n";
  // A song with its cover picture, which FFmpeg presents as a video stream.
  std::string song = folder.Path("song.m4a");
  ASSERT_TRUE(RunCommand({"ffmpeg",
                          "-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=duration=1",
                          "-f",
                          "lavfi",
                          "-i",
                          "color=c=red:s=64x64:d=1",
                          "-map",
                          "0",
                          "-map",
                          "1",
                          "-frames:v",
                          "1",
                          "-c:v",
                          "mjpeg",
                          "-disposition:v",
                          "attached_pic",
                          song}));
  std::string fifo = folder.Path("pipe.mp4");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {
      {text, "notes.mp4: cannot be read as video or sound (Invalid data found when processing input)"},
      {damaged, "damaged.mp4: cannot be read as video or sound ("},
      {sound, "sound.m4a: no video stream"},
      {song, "song.m4a: has only a cover picture, no video"},
      {concat, "list.ffconcat: cannot be read as video or sound ("},
      {playlist, "list.m3u8: cannot be read as video or sound ("},
      {folder.Path("gone.mp4"), "gone.mp4: no such file"},
      {folder.folder(), ": is a folder, not a file"},
      {fifo, "pipe.mp4: is a named pipe (FIFO), not a file"},
      {"/dev/zero", "/dev/zero: is a device, not a file"},
  };
  for (const Case& c : cases) {
    SourceOptions options;
    options.inputPath = c.path;
    SourceTimeline timeline{};
    std::string error;
    EXPECT_EQ(kFileSource.open(options, &timeline, &error), nullptr) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Names FFmpeg would take for protocols are plain relative paths here: each opens the
// local file of that name and reaches nothing else (no standard input, no server).
TEST_F(FileSourceTest, NamesThatLookLikeUrlsAreLocalFiles) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder_->folder().c_str()), 0);
  ASSERT_EQ(mkdir("http:", 0700), 0);
  ASSERT_EQ(mkdir("http:/127.0.0.1:8766", 0700), 0);
  for (const char* name : {"pipe:0.mp4", "file:x.mp4", "http:/127.0.0.1:8766/wl.mp4"}) {
    SourceOptions options;
    options.inputPath = name;
    SourceTimeline timeline{};
    std::string error;
    EXPECT_EQ(kFileSource.open(options, &timeline, &error), nullptr) << name;
    EXPECT_NE(error.find(std::string(name) + ": no such file"), std::string::npos) << error;
    ASSERT_TRUE(RunCommand({"cp", clip_, name}));
    SourceHandle* handle = kFileSource.open(options, &timeline, &error);
    ASSERT_NE(handle, nullptr) << name << ": " << error;
    EXPECT_EQ(timeline.frameCount, kFrames) << name;
    kFileSource.close(handle);
  }
  ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
