#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/export_process.h"
#include "tests/host/marked_clip.h"
#include "tests/host/media_probe.h"

namespace {

// One input clip, made by ffmpeg's command-line tool from the built-in timeline's
// pictures and sound, exported through the real plug-in and read back.
struct InputCase {
  const char* name;
  int32_t width = 192;   // the marked pictures as a player shows them; 192x176 draws
  int32_t height = 176;  // the number with 3-pixel dots, enough to read after two encodings
  int32_t rate = 30;
  int32_t frames = 60;
  // ffmpeg's arguments; "{V}" and "{A}" stand for the raw picture and sound inputs.
  std::vector<std::string> make = {};
  // Then remuxed so that one track starts half a second after the other, as an edit
  // list in the file says.
  enum { kBothAtZero, kVideoLate, kAudioLate } lateTrack = kBothAtZero;
  // Or remuxed with this display matrix (a, b, c, d of the file's, whole numbers); all
  // zero: none.
  DisplayMatrix matrix = {};
  double tailKept = 0.0;          // the file cut to this share of its size (an MP4 with its index first)
  int32_t damagedPicture = -1;    // or the packet of this picture (in presentation order) zeroed
  int32_t trimSeconds = 0;        // or copied from this second on, the packets before it cut by an edit list
  const char* container = "mp4";  // the clip's extension, which picks ffmpeg's muxer
  int32_t copies = 1;             // the clip joined to itself end to end this many times, as `cat` joins files
  double headCut = 0.0;           // this share of the clip's bytes cut from its start, in whole 188-byte packets
  std::vector<std::string> exportArgs = {};
  const char* timeline = "";    // expected on the timeline line
  int32_t outFrames = 60;       // -1: as many as the timeline line says are there
  double flashAfterBeep = 0.0;  // seconds from each beep to its flash in the written file
  int32_t blackFrames = 0;      // the picture is black this many frames first
  int32_t firstNumber = 0;      // the number the first picture shows
  double soundSeconds = 2.0;    // the written file's sound, silence before a late track included
  size_t beeps = 2;
  int32_t flashes = -1;        // in the written file; -1: one a second of the clip
  int32_t lastNumber = -1;     // the number the last frame shows; -1: not asked
  bool numberPerFrame = true;  // frame i reads i - blackFrames (the last picture held after)
  bool interlaced = false;     // the clip's rows alternate between two moments
};

// gtest names a failing case by this, not by the bytes of the record.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kEncode = {"-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"};

std::vector<std::string> Make(std::vector<std::string> head) {
  head.insert(head.end(), kEncode.begin(), kEncode.end());
  return head;
}

std::vector<std::string> Expand(const InputCase& c, const MarkedRaw& raw, const std::string& clip) {
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-y"};
  for (const std::string& a : c.make) {
    std::vector<std::string> input = a == "{V}"   ? RawVideoInput(raw)
                                     : a == "{A}" ? RawAudioInput(raw)
                                                  : std::vector<std::string>{a};
    args.insert(args.end(), input.begin(), input.end());
  }
  // Exact conversions from the marked RGB, so a colour that moves was moved by the export;
  // one encoder thread, so that the packets fall where they fall on every machine.
  args.insert(args.end(), {"-sws_flags", "bicubic+accurate_rnd+full_chroma_int", "-threads", "1", clip});
  return args;
}

std::string TimelineLine(const std::string& out) {
  size_t at = out.find("timeline  ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// Mean difference between each row and the mean of its neighbours, 0..255: high where
// the rows alternate between two moments, low in a whole picture.
double Combing(const std::vector<uint8_t>& rgb, int32_t width, int32_t height) {
  double sum = 0.0;
  const size_t row = static_cast<size_t>(width) * 3;
  for (int32_t y = 1; y + 1 < height; ++y)
    for (size_t x = 0; x < row; ++x) {
      const uint8_t* p = rgb.data() + static_cast<size_t>(y) * row + x;
      sum += std::abs(2.0 * p[0] - p[-static_cast<ptrdiff_t>(row)] - p[row]) / 2.0;
    }
  return sum / (static_cast<double>(row) * (height - 2));
}

// The video packets of a file in decoding order: presentation time, size, position.
bool ReadVideoPackets(const std::string& path, std::vector<std::array<long long, 3>>* packets, std::string* log) {
  std::string listed;
  if (!RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts,size,pos", "-of",
                   "csv=p=0", path},
                  &listed)) {
    *log = listed;
    return false;
  }
  // One packet a line; some demuxers add a field of side data, and blank lines.
  std::istringstream lines(listed);
  for (std::string row; std::getline(lines, row);)
    if (long long pts = 0, size = 0, pos = 0; std::sscanf(row.c_str(), "%lld,%lld,%lld", &pts, &size, &pos) == 3)
      packets->push_back({pts, size, pos});
  return true;
}

// Makes the case's clip in run's folder; empty on success, else what went wrong.
std::string MakeClip(const InputCase& c, const ExportProcess& run, const std::string& clip) {
  MarkedRaw raw = WriteMarkedRaw(run.folder(), c.width, c.height, c.rate, c.frames);
  const bool turned = c.matrix != DisplayMatrix{};
  const bool remux = c.lateTrack != InputCase::kBothAtZero || turned;
  const std::string made =
      remux || c.tailKept > 0.0 || c.damagedPicture >= 0 || c.headCut > 0.0 || c.trimSeconds > 0 || c.copies > 1
          ? run.Path(std::string("made.") + c.container)
          : clip;
  std::string log;
  if (!RunCommand(Expand(c, raw, made), &log)) return log;
  if (c.lateTrack != InputCase::kBothAtZero) {
    const bool videoLate = c.lateTrack == InputCase::kVideoLate;
    if (!RunCommand({"ffmpeg", "-v", "error", "-y", "-i", made, "-itsoffset", "0.5", "-i", made, "-map",
                     videoLate ? "1:v" : "0:v", "-map", videoLate ? "0:a" : "1:a", "-c", "copy", clip},
                    &log))
      return log;
  }
  if (turned && !RemuxWithDisplayMatrix(made, clip, c.matrix, &log)) return log;
  if (c.trimSeconds > 0 &&
      !RunCommand({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(c.trimSeconds), "-i", made, "-c", "copy", clip},
                  &log))
    return log;
  if (c.headCut > 0.0) {
    const std::string whole = ReadFile(made);
    const size_t cut = static_cast<size_t>(static_cast<double>(whole.size()) * c.headCut) / 188 * 188;
    std::ofstream(clip, std::ios::binary) << whole.substr(cut);
  }
  if (c.copies > 1) {
    const std::string once = ReadFile(made);
    std::ofstream joined(clip, std::ios::binary);
    for (int32_t k = 0; k < c.copies; ++k) joined << once;
  }
  if (c.damagedPicture >= 0) {
    std::vector<std::array<long long, 3>> packets;  // presentation time, size, position
    if (!ReadVideoPackets(made, &packets, &log)) return log;
    std::sort(packets.begin(), packets.end());
    std::string bytes = ReadFile(made);
    const auto& [pts, size, pos] = packets.at(static_cast<size_t>(c.damagedPicture));
    bytes.replace(static_cast<size_t>(pos), static_cast<size_t>(size), static_cast<size_t>(size), '\0');
    std::ofstream(clip, std::ios::binary) << bytes;
  }
  if (c.tailKept > 0.0) {
    const bool mp4 = std::string(c.container) == "mp4";
    if (mp4 &&
        !RunCommand({"ffmpeg", "-v", "error", "-y", "-i", made, "-c", "copy", "-movflags", "+faststart", clip}, &log))
      return log;
    const std::string whole = ReadFile(mp4 ? clip : made);
    size_t keep = static_cast<size_t>(static_cast<double>(whole.size()) * c.tailKept);
    // Through the middle of a video packet from there on. In an MP4, whose index lists
    // the packets the file no longer holds, any: the one cut through does not decode.
    // In the others, the first shown before one decoded earlier: the pictures it and
    // the later packets hold go missing among pictures that are there.
    std::vector<std::array<long long, 3>> packets;
    if (!ReadVideoPackets(mp4 ? clip : made, &packets, &log)) return log;
    long long latest = -1;
    for (const auto& [pts, size, pos] : packets) {
      if (static_cast<size_t>(pos) >= keep && (mp4 || pts < latest)) {
        keep = static_cast<size_t>(pos + size / 2);
        break;
      }
      latest = std::max(latest, pts);
    }
    std::ofstream(clip, std::ios::binary) << whole.substr(0, keep);
  }
  return {};
}

class InputFileExportTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputFileExportTest, PictureSizeAndSyncAreWhatAPlayerShows) {
  REQUIRE_PLUGIN();
  const InputCase& c = GetParam();
  ExportProcess run(std::string("input-") + c.name);
  const std::string clip = run.Path(std::string(c.name) + "." + c.container);
  std::string problem = MakeClip(c, run, clip);
  ASSERT_TRUE(problem.empty()) << problem;
  if (c.matrix != DisplayMatrix{}) {
    // Picture 17 as ffmpeg's own tool shows it, turned as players turn it: the fixture is
    // right before the export is judged. Neither digit of 17 reads as itself turned or
    // mirrored, as 0 would turned by half.
    constexpr int32_t kAsymmetric = 17;
    const std::string shown = run.Path("shown.rgb");
    ASSERT_TRUE(RunCommand({"ffmpeg", "-v", "error", "-y", "-i", clip, "-frames:v", std::to_string(kAsymmetric + 1),
                            "-f", "rawvideo", "-pix_fmt", "rgb24", shown}));
    const size_t pictureBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3;
    const std::string pictures = ReadFile(shown);
    ASSERT_EQ(pictures.size(), pictureBytes * (kAsymmetric + 1));
    std::vector<uint8_t> picture(pictures.end() - static_cast<ptrdiff_t>(pictureBytes), pictures.end());
    ASSERT_EQ(ReadBurntNumber(picture, c.width, c.height, c.frames), kAsymmetric)
        << "the fixture does not show upright";
  }

  std::vector<std::string> args{"--plugin", run.PrivatePlugin(), "--input", clip,
                                "-o",       "out.mp4",           "--set",   "UseCustomFPS=0",
                                "--set",    "VideoQuality=90"};
  args.insert(args.end(), c.exportArgs.begin(), c.exportArgs.end());
  ProcessResult r = run.Run(args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string line = TimelineLine(r.out);
  EXPECT_NE(line.find(c.timeline), std::string::npos) << r.out;
  // A transport stream states neither its length nor its count of pictures: cut, it
  // holds what it holds, and nothing in it tells a cut from an end.
  const bool tellsItsEnd = std::string(c.container) != "ts";
  EXPECT_EQ(r.err.find("the file ends early") != std::string::npos, c.tailKept > 0.0 && tellsItsEnd) << r.err;

  int32_t outFrames = c.outFrames;
  if (outFrames < 0) {
    // As many frames are written as the timeline line says; a cut file's holds what the
    // file really holds.
    const size_t at = line.find(" fps, ");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + at, " fps, %d frames", &outFrames), 1) << line;
    if (c.tailKept > 0.0) {
      EXPECT_LT(outFrames, c.frames);
    }
  }

  DecodedMedia media = DecodeMedia(run.Path("out.mp4"), true);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.width, c.width);
  EXPECT_EQ(media.height, c.height);
  ASSERT_EQ(media.frames.size(), static_cast<size_t>(outFrames));
  const double frameSeconds = media.frameTimes.size() > 1 ? media.frameTimes[1] - media.frameTimes[0] : 1.0;
  if (c.tailKept == 0.0 && c.headCut == 0.0) {
    EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, c.soundSeconds, 0.03);
    std::vector<double> flashes = FlashStarts(media, 200.0);
    std::vector<double> beeps = BeepStarts(media, 0.25);
    ASSERT_EQ(flashes.size(),
              static_cast<size_t>(c.flashes >= 0 ? c.flashes : c.copies * c.frames / c.rate - c.trimSeconds));
    ASSERT_EQ(beeps.size(), c.beeps);
    for (size_t k = 0; k < c.beeps; ++k)
      EXPECT_NEAR(flashes[k] - beeps[k], c.flashAfterBeep, frameSeconds + 0.002)
          << "second " << k << ": flash at " << flashes[k] << " s, beep at " << beeps[k] << " s";
  }

  int32_t previous = -1;
  for (size_t i = 0; i < media.frames.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    if (index < c.blackFrames) {
      EXPECT_LT(media.frameLuma[i], 8.0) << "frame " << i << " is before the picture begins";
      continue;
    }
    int32_t number = ReadBurntNumber(media.frames[i], media.width, media.height, c.frames);
    ASSERT_GE(number, 0) << "frame " << i << " does not read upright";
    if (c.numberPerFrame) {
      const int32_t shown = c.firstNumber + index - c.blackFrames;
      EXPECT_EQ(number, c.copies > 1 ? shown % c.frames : std::min(shown, c.frames - 1)) << "frame " << i;
    } else {
      EXPECT_GE(number, previous) << "frame " << i;
    }
    previous = number;
  }

  if (c.lastNumber >= 0) {
    ASSERT_FALSE(media.frames.empty());
    EXPECT_EQ(ReadBurntNumber(media.frames.back(), media.width, media.height, c.frames), c.lastNumber);
  }

  if (c.interlaced) {
    DecodedMedia woven = DecodeMedia(clip, true);
    ASSERT_TRUE(woven.ok) << woven.error;
    double before = 0.0, after = 0.0;
    for (const std::vector<uint8_t>& picture : woven.frames) before += Combing(picture, woven.width, woven.height);
    for (const std::vector<uint8_t>& picture : media.frames) after += Combing(picture, media.width, media.height);
    before /= static_cast<double>(woven.frames.size());
    after /= static_cast<double>(media.frames.size());
    EXPECT_LT(after, before / 2) << "rows still alternate: " << before << " in the clip, " << after << " written";
  }
}

const std::string kPhoneClipSelect = "select='if(lt(t\\,1)\\,not(mod(n\\,2))\\,if(lt(t\\,3)\\,not(mod(n\\,4))\\,1))'";

// 30 fps for 1 s, 60 fps for 1 s, then 15 fps: 105 pictures.
const std::string kEndingSlower = "select='if(lt(t\\,1)\\,not(mod(n\\,2))\\,if(lt(t\\,2)\\,1\\,not(mod(n\\,4))))'";

const InputCase kCases[] = {
    {.name = "constant_rate",
     .make = Make({"{V}", "{A}", "-g", "12", "-bf", "2"}),
     .timeline = "192x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch"},
    // A phone clip: 30 fps for 1 s, 15 fps for 2 s, then 60 fps. Every picture of the
    // quickest stretch is kept, so the timeline runs at 60.
    {.name = "variable_rate",
     .rate = 60,
     .frames = 240,
     .make = Make({"{V}", "{A}", "-vf", kPhoneClipSelect, "-fps_mode", "passthrough"}),
     .timeline = "192x176 at 60/1 fps, 240 frames, 48000 Hz 2 ch; variable frame rate (15 to 60 fps)",
     .outFrames = 240,
     .soundSeconds = 4.0,
     .beeps = 4,
     .numberPerFrame = false},
    {.name = "variable_rate_at_24",
     .rate = 60,
     .frames = 240,
     .make = Make({"{V}", "{A}", "-vf", kPhoneClipSelect, "-fps_mode", "passthrough"}),
     .exportArgs = {"--rate", "24"},
     .timeline = "192x176 at 24/1 fps, 96 frames",
     .outFrames = 96,
     .soundSeconds = 4.0,
     .beeps = 4,
     .numberPerFrame = false},
    // The other way round, ending at 15 fps: a slower last stretch is no cut, and its
    // last pictures are there.
    {.name = "variable_rate_ending_slower",
     .rate = 60,
     .frames = 180,
     .make = Make({"{V}", "{A}", "-vf", kEndingSlower, "-fps_mode", "passthrough"}),
     .timeline = "192x176 at 60/1 fps, 180 frames, 48000 Hz 2 ch; variable frame rate (15 to 60 fps)",
     .outFrames = 180,
     .soundSeconds = 3.0,
     .beeps = 3,
     .lastNumber = 176,
     .numberPerFrame = false},
    {.name = "variable_rate_ending_slower_matroska",
     .rate = 60,
     .frames = 180,
     .make = Make({"{V}", "{A}", "-vf", kEndingSlower, "-fps_mode", "passthrough"}),
     .container = "mkv",
     .timeline = "192x176 at ",
     .outFrames = -1,
     .blackFrames = 1,  // the pictures begin 23 ms after the sound, as the B-frames' delay
     .soundSeconds = 3.0,
     .beeps = 3,
     .lastNumber = 176,
     .numberPerFrame = false},
    // Edit lists as cameras write them.
    {.name = "video_late",
     .make = Make({"{V}", "{A}"}),
     .lateTrack = InputCase::kVideoLate,
     .timeline = "192x176 at 30/1 fps, 75 frames",
     .outFrames = 75,
     .flashAfterBeep = 0.5,
     .blackFrames = 15},
    {.name = "audio_late",
     .make = Make({"{V}", "{A}"}),
     .lateTrack = InputCase::kAudioLate,
     .timeline = "192x176 at 30/1 fps, 75 frames",
     .outFrames = 75,
     .flashAfterBeep = -0.5,
     .soundSeconds = 2.5},
    // Sound shorter than the picture: the sound written is the sound there is.
    {.name = "short_sound",
     .make = Make({"{V}", "{A}", "-af", "atrim=0:1"}),
     .timeline = "192x176 at 30/1 fps, 60 frames",
     .soundSeconds = 1.0,
     .beeps = 1},
    // No sound packets from 0.3 to 0.8 s: the beep at 1 s stays at 1 s, silence between.
    {.name = "sound_gap",
     .make = Make({"{V}", "{A}", "-af", "aselect='not(between(t\\,0.3\\,0.8))'"}),
     .timeline = "192x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch"},
    // Display matrices as phones and editors write them, each with its picture stored
    // turned the other way; ffprobe states the first as "rotation -90".
    {.name = "turned_clockwise",
     .width = 176,
     .height = 224,
     .make = Make({"{V}", "{A}", "-vf", "transpose=cclock"}),
     .matrix = {0, 1, -1, 0},
     .timeline = "176x224 at 30/1 fps, 60 frames, 48000 Hz 2 ch; turned 90° clockwise"},
    {.name = "turned_counter_clockwise",
     .width = 176,
     .height = 224,
     .make = Make({"{V}", "{A}", "-vf", "transpose=clock"}),
     .matrix = {0, -1, 1, 0},
     .timeline = "176x224 at 30/1 fps, 60 frames, 48000 Hz 2 ch; turned 90° counter-clockwise"},
    {.name = "turned_half",
     .make = Make({"{V}", "{A}", "-vf", "hflip,vflip"}),
     .matrix = {-1, 0, 0, -1},
     .timeline = "turned 180°"},
    {.name = "mirrored", .make = Make({"{V}", "{A}", "-vf", "hflip"}), .matrix = {-1, 0, 0, 1}, .timeline = "mirrored"},
    {.name = "turned_clockwise_and_mirrored",
     .width = 176,
     .height = 224,
     .make = Make({"{V}", "{A}", "-vf", "transpose=cclock_flip"}),
     .matrix = {0, 1, 1, 0},
     .timeline = "176x224 at 30/1 fps, 60 frames, 48000 Hz 2 ch; turned 90° and mirrored"},
    {.name = "turned_counter_clockwise_and_mirrored",
     .width = 176,
     .height = 224,
     .make = Make({"{V}", "{A}", "-vf", "transpose=clock_flip"}),
     .matrix = {0, -1, -1, 0},
     .timeline = "176x224 at 30/1 fps, 60 frames, 48000 Hz 2 ch; turned 90° and mirrored"},
    // 16:9 stored in 180x176 with wide pixels, as PAL DVDs store 1024x576 in 720x576.
    {.name = "wide_pixels",
     .width = 256,
     .make = Make({"{V}", "{A}", "-vf", "scale=180:176,setsar=64/45"}),
     .timeline = "256x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch; scaled from 180x176 to 256x176 for its 64:45 pixels"},
    // 50 pictures a second woven into 25 interlaced frames, top field first; wide, so
    // the bands move far enough between the two moments to show.
    {.name = "interlaced",
     .width = 640,
     .rate = 50,
     .frames = 100,
     .make =
         Make({"{V}", "{A}", "-vf", "interlace=scan=tff:lowpass=off", "-flags", "+ildct+ilme", "-x264opts", "tff=1"}),
     .timeline = "640x176 at 25/1 fps, 50 frames, 48000 Hz 2 ch; deinterlaced",
     .outFrames = 50,
     .numberPerFrame = false,
     .interlaced = true},
    // MPEG streams as camcorders write them, timed by decoding order and stamped from
    // far off zero; the program stream leaves some pictures unstamped.
    {.name = "transport_stream",
     .make = Make({"{V}", "{A}", "-g", "12", "-bf", "2"}),
     .container = "ts",
     .timeline = "192x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch"},
    {.name = "program_stream_defaults",
     .make = {"{V}", "{A}", "-c:v", "mpeg2video", "-c:a", "mp2"},
     .container = "mpg",
     .timeline = "192x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch"},
    {.name = "program_stream",
     .make = {"{V}", "{A}", "-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-bf", "2", "-c:a", "mp2"},
     .container = "mpg",
     .timeline = "192x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch"},
    // Two recordings joined end to end: the second's times start again, and it follows
    // the first instead of lying over it.
    {.name = "transport_streams_joined",
     .make = Make({"{V}", "{A}", "-g", "12", "-bf", "2"}),
     .container = "ts",
     .copies = 2,
     .timeline = "192x176 at 30/1 fps, 120 frames, 48000 Hz 2 ch; 2 recordings joined end to end",
     .outFrames = 120,
     .soundSeconds = 4.0,
     .beeps = 4},
    // Begun in the second of three, which a demuxer cannot seek to by the moved times.
    {.name = "transport_streams_joined_from_the_second",
     .make = Make({"{V}", "{A}", "-g", "12", "-bf", "2"}),
     .container = "ts",
     .copies = 3,
     .exportArgs = {"--start", "3.5"},
     .timeline = "192x176 at 30/1 fps, 75 frames, 48000 Hz 2 ch; 3 recordings joined end to end",
     .outFrames = 75,
     .firstNumber = 45,
     .soundSeconds = 2.5,
     .beeps = 2,
     .flashes = 2},
    // A recording joined mid-way: its first pictures refer to ones before the cut, and
    // the timeline begins at its first key frame.
    {.name = "transport_stream_from_mid_group",
     .frames = 90,
     .make = Make({"{V}", "-g", "30", "-bf", "2"}),
     .container = "ts",
     .headCut = 0.25,
     .timeline = "192x176 at 30/1 fps, 60 frames",
     .firstNumber = 30},
    // Copied from 1 s on, which is no key frame (the flash there makes none): the edit
    // list cuts the pictures from the key frame before it, and the clip begins at 30.
    {.name = "trimmed_by_edit_list",
     .frames = 90,
     .make = Make({"{V}", "{A}", "-g", "12", "-bf", "2", "-sc_threshold", "0"}),
     .trimSeconds = 1,
     .timeline = "192x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch",
     .firstNumber = 30},
    // A picture whose packet does not decode, one no other picture refers to (two
    // B-frames between P-frames, none a reference): the next one stands in for it.
    {.name = "damaged_picture",
     .make = Make({"{V}", "{A}", "-g", "30", "-bf", "2", "-x264-params", "b-adapt=0:b-pyramid=none"}),
     .damagedPicture = 25,
     .timeline = "192x176 at 30/1 fps, 60 frames, 48000 Hz 2 ch",
     .numberPerFrame = false},
    // Files cut off through a packet; the timeline ends at the last whole picture.
    {.name = "cut_short",
     .frames = 90,
     .make = Make({"{V}", "{A}", "-g", "30", "-bf", "2"}),
     .tailKept = 0.37,
     .outFrames = -1,
     .numberPerFrame = false},
    {.name = "cut_short_matroska",
     .frames = 90,
     .make = Make({"{V}", "{A}", "-g", "30", "-bf", "2"}),
     .tailKept = 0.5,
     .container = "mkv",
     .outFrames = -1,
     .numberPerFrame = false},
    {.name = "cut_short_transport_stream",
     .frames = 90,
     .make = Make({"{V}", "{A}", "-g", "30", "-bf", "2"}),
     .tailKept = 0.5,
     .container = "ts",
     .outFrames = -1,
     .numberPerFrame = false},
};

INSTANTIATE_TEST_SUITE_P(Clips, InputFileExportTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InputCase>& tested) {
                           return std::string(tested.param.name);
                         });

// A solid colour stored with each matrix, range, depth and chroma layout a camera may
// use: the editor's frames must carry the colour itself.
struct ColourCase {
  const char* name;
  const char* format;         // FFmpeg's pixel format
  const char* matrix;         // the matrix it is stored with, named for libswscale's scale filter
  const char* tag;            // and for the stream's tag; empty: untagged
  const char* range;          // "tv" (limited) or "pc" (full)
  const char* transfer = "";  // a stream transfer tag; PQ and HLG are HDR
  const char* codec = "libx264";
};

class InputColourTest : public ::testing::TestWithParam<ColourCase> {};

// Saturated, so that each matrix read as another moves it by 7 or more.
constexpr uint8_t kColour[3] = {200, 40, 160};

TEST_P(InputColourTest, SolidColourComesOutAsItWent) {
  REQUIRE_PLUGIN();
  const ColourCase& c = GetParam();
  ExportProcess run(std::string("colour-") + c.name);
  const std::string clip = run.Path("colour.mkv");
  std::vector<std::string> make{"ffmpeg",
                                "-v",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                "color=c=0xC828A0:s=64x48:r=10:d=1",
                                "-vf",
                                std::string("scale=out_color_matrix=") + c.matrix + ":out_range=" + c.range +
                                    ":flags=bicubic+accurate_rnd+full_chroma_int,format=" + c.format,
                                "-color_range",
                                c.range,
                                "-c:v",
                                c.codec};
  if (*c.tag != '\0') make.insert(make.end(), {"-colorspace", c.tag});
  if (*c.transfer != '\0') make.insert(make.end(), {"-color_trc", c.transfer, "-color_primaries", "bt2020"});
  make.push_back(clip);
  std::string log;
  ASSERT_TRUE(RunCommand(make, &log)) << log;

  // A megabyte for the second, so that only the matrices move the colour: at the default
  // quality's few kbit/s the encoder's first guess of a quantizer for so small a picture
  // moves a flat colour by up to 5 levels.
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--input", clip, "--target-size", "1", "-o", "out.mp4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const bool hdr = std::string(c.transfer) == "smpte2084" || std::string(c.transfer) == "arib-std-b67";
  EXPECT_EQ(r.err.find("without tone mapping") != std::string::npos, hdr) << r.err;
  DecodedMedia media = DecodeMedia(run.Path("out.mp4"), true);
  ASSERT_TRUE(media.ok) << media.error;
  ASSERT_EQ(media.frames.size(), 10u);
  const uint8_t* centre = media.frames[5].data() + (24 * 64 + 32) * 3;
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_NEAR(centre[channel], kColour[channel], 4) << "channel "
                                                      << "RGB"[channel];
}

const ColourCase kColourCases[] = {
    {"bt601_limited_8bit_420", "yuv420p", "bt601", "smpte170m", "tv"},
    {"bt709_limited_8bit_420", "yuv420p", "bt709", "bt709", "tv"},
    {"bt709_full_8bit_420", "yuv420p", "bt709", "bt709", "pc"},
    {"untagged_small_is_bt601", "yuv420p", "bt601", "", "tv"},
    {"bt2020_limited_10bit_422", "yuv422p10le", "bt2020", "bt2020nc", "tv"},
    {"bt601_full_10bit_444", "yuv444p10le", "bt601", "smpte170m", "pc"},
    {"bt709_limited_12bit_420", "yuv420p12le", "bt709", "bt709", "tv", "", "ffv1"},
    {"bt2020_full_12bit_444", "yuv444p12le", "bt2020", "bt2020nc", "pc", "", "ffv1"},
    // HDR: the values are taken as they are, not tone mapped, and the user is told.
    {"hdr_pq_10bit_420", "yuv420p10le", "bt2020", "bt2020nc", "tv", "smpte2084"},
    {"hdr_hlg_10bit_420", "yuv420p10le", "bt2020", "bt2020nc", "tv", "arib-std-b67"},
};

INSTANTIATE_TEST_SUITE_P(Colours, InputColourTest, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace
