#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/host/export_process.h"
#include "tests/host/ffmpeg_pictures.h"
#include "tests/host/marked_clip.h"
#include "tests/host/media_probe.h"

namespace {

// Where an encoder's packets fall in a file moves with its thread count and instruction
// set, so no one cut point stands for the rest: each layout is cut at offsets across its
// length, each through the middle of a video packet, and judged against ffmpeg's own
// decoding of the same cut file.
struct CutLayout {
  const char* name;
  const char* container;          // the clip's extension, which picks ffmpeg's muxer
  std::vector<std::string> make;  // ffmpeg's encoding options
};

void PrintTo(const CutLayout& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kWidth = 192;
constexpr int32_t kHeight = 176;
constexpr int32_t kRate = 30;
constexpr int32_t kFrames = 90;
constexpr double kFirstCut = 0.3;
constexpr int kCuts = 7;

const std::vector<std::string> kX264 = {"-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"};

std::vector<std::string> X264(std::vector<std::string> gop) {
  gop.insert(gop.begin(), kX264.begin(), kX264.end());
  return gop;
}

struct CutPoint {
  long long pos;
  long long size;
  int32_t picture;  // the number of the picture its packet holds
};

// The file's video packets with a place and a time, by place, each with its picture.
std::vector<CutPoint> CutPoints(const std::string& path) {
  std::vector<CutPoint> points;
  const std::vector<StoredPacket> packets = StoredPackets(path, "v");
  double first = INFINITY;
  for (const StoredPacket& p : packets)
    if (!std::isnan(p.seconds)) first = std::min(first, p.seconds);
  for (const StoredPacket& p : packets)
    if (!std::isnan(p.seconds))
      points.push_back({p.pos, p.size, static_cast<int32_t>(std::lround((p.seconds - first) * kRate))});
  std::sort(points.begin(), points.end(), [](const CutPoint& x, const CutPoint& y) { return x.pos < y.pos; });
  return points;
}

class CutFileExportTest : public ::testing::TestWithParam<CutLayout> {};

TEST_P(CutFileExportTest, EveryPictureFfmpegDecodesIsExportedAndNoFrameGoesMissing) {
  REQUIRE_PLUGIN();
  const CutLayout& c = GetParam();
  ExportProcess run(std::string("cut-") + c.name);
  const std::string plugin = run.PrivatePlugin();
  MarkedRaw raw = WriteMarkedRaw(run.folder(), kWidth, kHeight, kRate, kFrames);
  const bool mp4 = std::string(c.container) == "mp4";
  // An MP4 written as it is recorded has its index at the end: cut, it holds nothing.
  // Index first, as a download or a copy cut short leaves it.
  const std::string made = run.Path(std::string("made.") + c.container);
  const std::string whole = run.Path(std::string("whole.") + c.container);
  std::string log;
  ASSERT_TRUE(RunCommand(MarkedClipCommand(raw, c.make, mp4 ? made : whole), &log)) << log;
  if (mp4) {
    ASSERT_TRUE(
        RunCommand({"ffmpeg", "-v", "error", "-y", "-i", made, "-c", "copy", "-movflags", "+faststart", whole}, &log))
        << log;
  }
  const std::string bytes = ReadFile(whole);
  const std::vector<CutPoint> packets = CutPoints(whole);
  ASSERT_FALSE(packets.empty());

  std::set<const CutPoint*> cuts;
  for (int k = 0; k < kCuts; ++k) {
    const auto offset =
        static_cast<long long>(static_cast<double>(bytes.size()) * (kFirstCut + (0.95 - kFirstCut) * k / (kCuts - 1)));
    auto packet = std::find_if(packets.begin(), packets.end(), [&](const CutPoint& p) { return p.pos >= offset; });
    if (packet != packets.end()) cuts.insert(&*packet);
  }
  for (const CutPoint* packet : cuts) {
    const long long cut = packet->pos + packet->size / 2;
    SCOPED_TRACE("cut after byte " + std::to_string(cut) + " of " + std::to_string(bytes.size()) + ", in picture " +
                 std::to_string(packet->picture));
    const std::string clip = run.Path(std::string("cut.") + c.container);
    std::ofstream(clip, std::ios::binary | std::ios::trunc) << bytes.substr(0, static_cast<size_t>(cut));
    const std::vector<DecodedPicture> decodes =
        PicturesFfmpegDecodes(clip, run.Path("decoded.rgb"), kWidth, kHeight, kRate, kFrames, &log);
    ASSERT_FALSE(decodes.empty()) << log;

    ProcessResult r = run.Run({"--plugin", plugin, "--input", clip, "-o", "out.mp4", "-y", "--set", "UseCustomFPS=0",
                               "--set", "VideoQuality=90"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const int32_t stated = TimelineFrames(r.out);
    ASSERT_GE(stated, 0) << r.out;
    // An index that lists what the file no longer holds is said to promise more.
    if (mp4) {
      EXPECT_NE(r.err.find("the file ends early"), std::string::npos) << r.err;
    }

    DecodedMedia media = DecodeMedia(run.Path("out.mp4"), true);
    ASSERT_TRUE(media.ok) << media.error;
    ASSERT_EQ(media.frames.size(), static_cast<size_t>(stated)) << "the timeline line is not what was written\n"
                                                                << r.out << r.err;
    std::vector<int32_t> exported;
    for (const std::vector<uint8_t>& frame : media.frames)
      exported.push_back(ReadBurntNumber(frame, media.width, media.height, kFrames));
    const int32_t offset = Placement(exported, decodes);
    ASSERT_NE(offset, INT32_MIN) << "the first exported picture is not among ffmpeg's";
    // The picture cut through is made up where it is missing, differently by each
    // decoder and thread count.
    EXPECT_EQ(FirstWrongFrame(exported, decodes, offset, {packet->picture, packet->picture + 1}), "") << r.err;
  }
}

const CutLayout kLayouts[] = {
    {"mp4_two_b_frames", "mp4", X264({"-g", "30", "-bf", "2"})},
    {"mp4_pyramid_of_three", "mp4", X264({"-g", "15", "-bf", "3", "-x264-params", "b-pyramid=normal"})},
    {"mp4_no_b_frames", "mp4", X264({"-g", "12", "-bf", "0"})},
    {"matroska_two_b_frames", "mkv", X264({"-g", "30", "-bf", "2"})},
    {"matroska_pyramid_of_three", "mkv", X264({"-g", "15", "-bf", "3", "-x264-params", "b-pyramid=normal"})},
    {"transport_stream_two_b_frames", "ts", X264({"-g", "30", "-bf", "2"})},
    {"transport_stream_defaults", "ts", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
    {"program_stream_defaults", "mpg", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
    {"program_stream_b_frames", "mpg", {"-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-bf", "2", "-c:a", "mp2"}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, CutFileExportTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<CutLayout>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace
