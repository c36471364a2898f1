#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

std::string TimelineLine(const std::string& out) {
  size_t at = out.find("timeline  ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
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

// Empty when each exported frame shows the picture ffmpeg has on screen at its time;
// else the first frame that does not. The picture cut through is made up where it is
// missing, differently by each decoder and thread count, and its frames are judged by
// neither. The timeline may begin before the first picture: the first number read
// places the pictures on it.
std::string FirstWrongFrame(const std::vector<int32_t>& exported, const std::vector<DecodedPicture>& decodes,
                            int32_t cutSlot) {
  const auto firstRead = std::find_if(exported.begin(), exported.end(), [](int32_t n) { return n >= 0; });
  if (firstRead == exported.end()) return "no exported frame reads";
  const auto placed =
      std::find_if(decodes.begin(), decodes.end(), [&](const DecodedPicture& d) { return d.number == *firstRead; });
  if (placed == decodes.end()) return "the first exported picture, " + std::to_string(*firstRead) + ", is not decoded";
  const ptrdiff_t offset = (firstRead - exported.begin()) - placed->slot;
  for (size_t k = 0; k < exported.size(); ++k) {
    const ptrdiff_t slot = static_cast<ptrdiff_t>(k) - offset;
    const DecodedPicture* shown = nullptr;
    for (const DecodedPicture& d : decodes)
      if (d.slot <= slot && (shown == nullptr || d.slot >= shown->slot)) shown = &d;
    if (shown == nullptr || shown->slot == cutSlot || shown->number < 0) continue;
    if (exported[k] != shown->number)
      return "frame " + std::to_string(k) + " shows " + std::to_string(exported[k]) + ", ffmpeg " +
             std::to_string(shown->number);
  }
  // And the last picture ffmpeg gives is exported at all.
  for (auto d = decodes.rbegin(); d != decodes.rend(); ++d)
    if (d->number >= 0 && d->slot != cutSlot) {
      if (std::find(exported.begin(), exported.end(), d->number) == exported.end())
        return "picture " + std::to_string(d->number) + " is not exported";
      break;
    }
  return {};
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
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-y"};
  for (auto input : {RawVideoInput(raw), RawAudioInput(raw)}) args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), c.make.begin(), c.make.end());
  args.insert(args.end(), {"-sws_flags", "bicubic+accurate_rnd+full_chroma_int", mp4 ? made : whole});
  std::string log;
  ASSERT_TRUE(RunCommand(args, &log)) << log;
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
    const std::string line = TimelineLine(r.out);
    int32_t stated = -1;
    const size_t at = line.find(" fps, ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(line.c_str() + at, " fps, %d frames", &stated), 1) << line;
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
    EXPECT_EQ(FirstWrongFrame(exported, decodes, packet->picture), "") << r.err;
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
