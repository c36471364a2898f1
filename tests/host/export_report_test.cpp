/*
 * Checks that a media file's properties are read correctly and that the text report made from them
 * says the right things. Before each fixture test, ffmpeg encodes a short clip with known
 * settings, so expected values follow from its arguments. The target size test reads that clip
 * once and then changes only the byte count in the result, which covers many sizes without
 * encoding more files. A separate test covers input that is not media.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "host/report/export_report.h"
#include "tests/host/export_process.h"

namespace {

class ExportReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.Path("made.mp4");
    std::string log;
    // Two seconds at 25 frames per second give the 50 frames expected below. A failed assertion
    // here keeps the test body from running and shows ffmpeg's own output.
    ASSERT_TRUE(RunCommand({"ffmpeg",     "-v",    "error",    "-y",
                            "-f",         "lavfi", "-i",       "testsrc=size=320x240:rate=25",
                            "-f",         "lavfi", "-i",       "sine=sample_rate=44100",
                            "-t",         "2",     "-c:v",     "libx264",
                            "-profile:v", "high",  "-pix_fmt", "yuv420p",
                            "-b:v",       "400k",  "-c:a",     "aac",
                            "-b:a",       "96k",   "-ac",      "2",
                            path_},
                           &log))
        << log;
  }
  // Used only for its scratch folder; no export is started through it.
  ExportProcess folder_{"report"};
  std::string path_;
};

TEST_F(ExportReportTest, ReadsWhatTheFileHolds) {
  ExportReport r;
  std::string error;
  ASSERT_TRUE(ReadExportReport(path_, &r, &error)) << error;
  EXPECT_EQ(r.video.codec, "h264");
  EXPECT_EQ(r.video.profile, "High");
  EXPECT_EQ(r.audio.codec, "aac");
  EXPECT_EQ(r.audio.profile, "LC");
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 240);
  EXPECT_EQ(r.rateNumerator, 25);
  EXPECT_EQ(r.rateDenominator, 1);
  EXPECT_EQ(r.frameCount, 50);
  // The tolerance leaves room for audio, which is encoded in whole frames and need not end exactly
  // at two seconds.
  EXPECT_NEAR(r.durationSeconds, 2.0, 0.05);
  EXPECT_EQ(r.audioRate, 44100);
  EXPECT_EQ(r.audioChannels, 2);
  EXPECT_GT(r.video.bitrate, 100000);
  EXPECT_NEAR(static_cast<double>(r.audio.bitrate), 96000.0, 20000.0);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(r.fileBytes, info.st_size);

  std::string text = FormatExportReport(path_, r, nullptr);
  // The line break after 50 makes sure that the number ends there, so 500 would not pass.
  for (const char* piece : {"h264 (High)", "aac (LC)", "320x240", "25.000 fps", "50\n", "44100 Hz, 2 channels"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  // Without an aim the report leaves the target size out altogether.
  EXPECT_EQ(text.find("target size"), std::string::npos);
}

// The warning comes only when the file is more than 10% off and the plug-in's bitrate
// rule says why. A stopped export's file is not measured against the whole timeline's size.
TEST_F(ExportReportTest, TargetSizeModeShowsAskedReachedDifferenceAndWhyItMissed) {
  ExportReport r;
  std::string error;
  ASSERT_TRUE(ReadExportReport(path_, &r, &error)) << error;
  struct Row {
    int64_t bytes;
    const char* because;
    bool stopped;
    const char* line;
    const char* warning;  // null: none
  };
  // Each size is measured against 2 MB: 1.5 / 2 is -25%, 5 / 2 is +150%, and 2.1 / 2 is +5%, which
  // stays under the warning limit. The first row is far off too but has no reason to give, so no
  // warning is expected.
  const Row rows[] = {
      {1048576 * 3 / 2, "", false, "2.00 MB asked, 1.50 MB reached, -25.0%", nullptr},
      {1048576 * 3 / 2, "it hit the floor", false, "-25.0%",
       "  warning        the file is 25% smaller than asked: it hit the floor\n"},
      {1048576 * 5, "it hit the floor", false, "+150.0%", "the file is 150% larger than asked: it hit the floor"},
      {1048576 * 21 / 10, "it hit the floor", false, "2.00 MB asked, 2.10 MB reached, +5.0%", nullptr},
      {1048576 / 2, "it hit the floor", true,
       "  target size    2.00 MB asked for the whole timeline; the export was stopped before its end\n", nullptr},
  };
  for (const Row& row : rows) {
    // Only the size changes; the other values stay as read from the clip.
    r.fileBytes = row.bytes;
    const TargetSizeAim aim{2.0, row.because, row.stopped};
    const std::string text = FormatExportReport(path_, r, &aim);
    EXPECT_NE(text.find(row.line), std::string::npos) << text;
    if (row.stopped) {
      // A stopped export must show no reached size at all, even though its half megabyte is known.
      EXPECT_EQ(text.find("reached"), std::string::npos) << text;
    }
    if (row.warning != nullptr)
      EXPECT_NE(text.find(row.warning), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("warning"), std::string::npos) << text;
  }
  // The plug-in's MB is 2^20 bytes, and the report names it.
  r.fileBytes = 1048576 * 3 / 2;
  // 1.5 times 1,048,576 is 1,572,864 bytes; with a million bytes to the MB the same file would
  // show as 1.57.
  const TargetSizeAim aim{2.0, ""};
  const std::string text = FormatExportReport(path_, r, &aim);
  EXPECT_NE(text.find("1572864 bytes (1.50 MB, each MB 1,048,576 bytes)"), std::string::npos) << text;
}

// The path must appear in the error, so that a user can tell which file was refused.
TEST(ExportReport, FileThatIsNoMediaIsAnError) {
  ExportReport r;
  std::string error;
  EXPECT_FALSE(ReadExportReport("/etc/hostname", &r, &error));
  EXPECT_NE(error.find("/etc/hostname"), std::string::npos);
}

}  // namespace
