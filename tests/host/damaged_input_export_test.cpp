#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/host/export_process.h"
#include "tests/host/ffmpeg_pictures.h"
#include "tests/host/marked_clip.h"
#include "tests/host/media_probe.h"

namespace {

// Bytes written over the middle of a clip, as a broken copy or a failing card leaves it.
// Where they fall among the packets moves with the encoder's threads and instruction
// set, so each layout is damaged at offsets across its length, each from the middle of
// a video packet, and judged against ffmpeg's own decoding of the same damaged file.
struct DamageLayout {
  const char* name;
  const char* container;          // the clip's extension, which picks ffmpeg's muxer
  std::vector<std::string> make;  // ffmpeg's encoding options
  // Whether the damage is always told. A Matroska demuxer drops the blocks it cannot
  // parse without a word, and the decoder marks the pictures it then makes up or not as
  // its frame threads' timing falls: there the pictures are judged, the line is not.
  bool told = true;
};

void PrintTo(const DamageLayout& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kWidth = 192;
constexpr int32_t kHeight = 176;
constexpr int32_t kRate = 30;
constexpr int32_t kFrames = 8 * kRate;
constexpr size_t kDamageBytes = 4000;
constexpr double kDamagedAt[] = {0.3, 0.37, 0.44, 0.51, 0.58, 0.65};
// BeepStarts finds a beep only after this much quiet.
constexpr double kQuietBeforeBeep = 0.2;

// The same bytes on every machine: a linear congruential sequence's high bytes.
std::string NoiseBytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  for (char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

int32_t Slot(double seconds, double first) { return static_cast<int32_t>(std::lround((seconds - first) * kRate)); }

// The pictures the damage may spoil: from the one whose packet is stored before the one
// it begins in (a transport stream's demuxer marks that one as corrupt), every one
// decoded after it, up to the first key frame the damaged file still holds after the
// damage, which refers to no picture before it. A demuxer that loses its footing in the
// damage may skip on past several (Matroska: to the next cluster).
Stretch SpoiltPictures(const std::vector<StoredPacket>& whole, size_t hit, const std::vector<StoredPacket>& damaged,
                       long long end, double first) {
  Stretch spoilt{kFrames, kFrames};
  const auto key = std::find_if(damaged.begin(), damaged.end(),
                                [&](const StoredPacket& p) { return p.pos >= end && p.key && !std::isnan(p.seconds); });
  if (key != damaged.end()) spoilt.to = Slot(key->seconds, first);
  for (size_t i = hit > 0 ? hit - 1 : 0; i < whole.size(); ++i)
    if (!std::isnan(whole[i].seconds) && Slot(whole[i].seconds, first) < spoilt.to)
      spoilt.from = std::min(spoilt.from, Slot(whole[i].seconds, first));
  return spoilt;
}

// Seconds after the first picture from which the damaged file holds its sound again.
double SoundBack(const std::vector<StoredPacket>& damaged, long long end, double first) {
  const auto back = std::find_if(damaged.begin(), damaged.end(),
                                 [&](const StoredPacket& p) { return p.pos >= end && !std::isnan(p.seconds); });
  return back == damaged.end() ? static_cast<double>(kFrames) / kRate : back->seconds - first;
}

// The most frames in a row that show no new picture.
int32_t LongestFreeze(const std::vector<int32_t>& exported) {
  int32_t longest = 0, run = 0;
  for (size_t k = 1; k < exported.size(); ++k) {
    run = exported[k] < 0 || exported[k] == exported[k - 1] ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The line the export ends with about what the file did not give, after the progress.
std::string ShortfallLine(const std::string& err, const std::string& clip) {
  const size_t progress = err.rfind("\rframe ") != std::string::npos ? err.rfind("\rframe ") : err.rfind("frame ");
  const std::string head = "wavelark-export: warning: " + clip + ": ";
  const size_t at = progress == std::string::npos ? std::string::npos : err.find(head, progress);
  return at == std::string::npos ? std::string() : err.substr(at + head.size(), err.find('\n', at) - at - head.size());
}

// Each "(a s to b s)" the line names, in seconds on the timeline.
std::vector<std::pair<double, double>> NamedRanges(const std::string& line) {
  std::vector<std::pair<double, double>> ranges;
  for (size_t at = line.find('('); at != std::string::npos; at = line.find('(', at + 1)) {
    double a = 0, b = 0;
    if (std::sscanf(line.c_str() + at, "(%lf s to %lf s)", &a, &b) == 2) ranges.emplace_back(a, b);
  }
  return ranges;
}

class DamagedInputExportTest : public ::testing::TestWithParam<DamageLayout> {};

TEST_P(DamagedInputExportTest, PicturesBesideTheDamageAreFfmpegsAndTheSoundGoesOn) {
  REQUIRE_PLUGIN();
  const DamageLayout& c = GetParam();
  ExportProcess run(std::string("damaged-") + c.name);
  const std::string plugin = run.PrivatePlugin();
  MarkedRaw raw = WriteMarkedRaw(run.folder(), kWidth, kHeight, kRate, kFrames);
  const std::string whole = run.Path(std::string("whole.") + c.container);
  // One encoder thread, so that the packets fall where they fall on every machine.
  std::vector<std::string> encoding = c.make;
  encoding.insert(encoding.end(), {"-threads", "1"});
  std::string log;
  ASSERT_TRUE(RunCommand(MarkedClipCommand(raw, encoding, whole), &log)) << log;
  const std::string bytes = ReadFile(whole);
  const std::vector<StoredPacket> video = StoredPackets(whole, "v");
  ASSERT_FALSE(video.empty());
  double first = INFINITY;
  for (const StoredPacket& p : video)
    if (!std::isnan(p.seconds)) first = std::min(first, p.seconds);

  for (const double share : kDamagedAt) {
    const auto target = static_cast<long long>(static_cast<double>(bytes.size()) * share);
    const auto packet =
        std::find_if(video.begin(), video.end(), [&](const StoredPacket& p) { return p.pos >= target; });
    ASSERT_NE(packet, video.end());
    const long long from = packet->pos + packet->size / 2;
    const long long to = from + static_cast<long long>(kDamageBytes);
    std::string damaged = bytes;
    damaged.replace(static_cast<size_t>(from), kDamageBytes, NoiseBytes(kDamageBytes, static_cast<uint32_t>(from)));
    const std::string clip = run.Path(std::string("damaged.") + c.container);
    std::ofstream(clip, std::ios::binary | std::ios::trunc) << damaged;
    const Stretch spoilt =
        SpoiltPictures(video, static_cast<size_t>(packet - video.begin()), StoredPackets(clip, "v"), to, first);
    const double soundBack = SoundBack(StoredPackets(clip, "a"), to, first);
    SCOPED_TRACE("bytes " + std::to_string(from) + " to " + std::to_string(to) + " of " + std::to_string(bytes.size()) +
                 ", pictures " + std::to_string(spoilt.from) + " to " + std::to_string(spoilt.to) +
                 " spoilt, sound back at " + std::to_string(soundBack) + " s");
    const std::vector<DecodedPicture> decodes =
        PicturesFfmpegDecodes(clip, run.Path("decoded.rgb"), kWidth, kHeight, kRate, kFrames, &log);
    ASSERT_FALSE(decodes.empty()) << log;

    ProcessResult r = run.Run({"--plugin", plugin, "--input", clip, "-o", "out.mp4", "-y", "--set", "UseCustomFPS=0",
                               "--set", "VideoQuality=90"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const int32_t stated = TimelineFrames(r.out);
    DecodedMedia media = DecodeMedia(run.Path("out.mp4"), true);
    ASSERT_TRUE(media.ok) << media.error;
    ASSERT_EQ(media.frames.size(), static_cast<size_t>(stated)) << "the timeline line is not what was written\n"
                                                                << r.out << r.err;
    std::vector<int32_t> exported;
    for (const std::vector<uint8_t>& frame : media.frames)
      exported.push_back(ReadBurntNumber(frame, media.width, media.height, kFrames));
    const int32_t offset = Placement(exported, decodes);
    ASSERT_NE(offset, INT32_MIN) << "the first exported picture is not among ffmpeg's";
    EXPECT_EQ(FirstWrongFrame(exported, decodes, offset, spoilt), "") << r.err;
    EXPECT_LE(LongestFreeze(exported), spoilt.to - spoilt.from);

    // What the decoder made up is said, and when.
    const std::string said = ShortfallLine(r.err, clip);
    const std::vector<std::pair<double, double>> ranges = NamedRanges(said);
    if (c.told) {
      EXPECT_FALSE(ranges.empty()) << r.err;
    }
    for (const auto& [a, b] : ranges) {
      EXPECT_TRUE(spoilt.Holds(static_cast<int32_t>(std::lround(a * kRate)) - offset) &&
                  spoilt.Holds(static_cast<int32_t>(std::lround(b * kRate)) - offset))
          << said;
    }

    // Each second after the damage still flashes and beeps together.
    const std::vector<double> beeps = BeepStarts(media, 0.25);
    const double frameSeconds = 1.0 / kRate;
    int32_t heard = 0;
    for (int32_t second = 1; second * kRate < kFrames; ++second) {
      const int32_t frame = second * kRate + offset;
      if (second * kRate < spoilt.to || second < soundBack + kQuietBeforeBeep || frame < 0 ||
          frame >= static_cast<int32_t>(media.frames.size()))
        continue;
      const double shown = media.frameTimes[static_cast<size_t>(frame)];
      EXPECT_GT(media.frameLuma[static_cast<size_t>(frame)], 200.0) << "second " << second << " does not flash";
      EXPECT_TRUE(std::any_of(beeps.begin(), beeps.end(),
                              [&](double beep) { return std::abs(beep - shown) <= frameSeconds + 0.002; }))
          << "no beep with the flash at " << shown << " s";
      ++heard;
    }
    EXPECT_GT(heard, 0) << "no second after the damage to judge";
  }
}

const std::vector<std::string> kX264 = {"-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p",
                                        "-g",   "30",      "-bf",  "2",  "-c:a",     "aac"};

const DamageLayout kLayouts[] = {
    {"mp4", "mp4", kX264},
    {"transport_stream", "ts", kX264},
    {"matroska", "mkv", kX264, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, DamagedInputExportTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<DamageLayout>& tested) {
                           return std::string(tested.param.name);
                         });

// An input that changes while it is exported: the export is stopped a third of the
// way through its reading of the file, the file is changed, and the export goes on.
struct Change {
  const char* name;
  bool truncated;    // emptied in place; else replaced by another file under its name
  const char* said;  // on the line after the export
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kLongWidth = 320;
constexpr int32_t kLongHeight = 240;
constexpr int32_t kLongFrames = 20 * kRate;

// The least offset at which a descriptor of the process stands in the file at path;
// -1 when it holds none open.
long long LeastOffsetIn(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ignored;
  long long least = -1;
  for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
    if (std::filesystem::read_symlink(fd.path(), ignored) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd.path().filename().string());
    long long pos = -1;
    for (std::string line; std::getline(info, line);)
      if (std::sscanf(line.c_str(), "pos: %lld", &pos) == 1) break;
    if (pos >= 0 && (least < 0 || pos < least)) least = pos;
  }
  return least;
}

// The process's state letter (R, S, T, Z...); 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("State:", 0) == 0 && line.size() > 7) return line[7];
  return 0;
}

// Polls the process's state, a bounded number of times, until ready says so; false when
// it ended first.
bool PollUntil(pid_t pid, const std::function<bool()>& ready) {
  for (int k = 0; k < 200000; ++k) {
    const char state = ProcessState(pid);
    if (state == 0 || state == 'Z') return false;
    if (ready()) return true;
    usleep(100);
  }
  return false;
}

class ChangedInputExportTest : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedInputExportTest, EveryFrameIsWrittenAndTheChangeIsSaid) {
  REQUIRE_PLUGIN();
  const Change& c = GetParam();
  ExportProcess run(std::string("changed-") + c.name);
  const std::string plugin = run.PrivatePlugin();
  const std::string clip = run.Path("v.mp4");
  {
    MarkedRaw raw = WriteMarkedRaw(run.folder(), kLongWidth, kLongHeight, kRate, kLongFrames);
    std::string log;
    ASSERT_TRUE(RunCommand(
        MarkedClipCommand(
            raw, {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"}, clip),
        &log))
        << log;
    std::filesystem::remove(raw.video);
    std::filesystem::remove(raw.audio);
  }
  const int64_t size = FileSize(clip);

  const pid_t pid = run.Start(
      {"--plugin", plugin, "--input", clip, "-o", "out.mp4", "--set", "UseCustomFPS=0", "--set", "VideoQuality=90"});
  // Opening reads the whole file; the export's own reading begins once its partial file is there.
  const bool stopped = PollUntil(pid, [&] { return std::filesystem::exists(run.Path("out.partial.mp4")); }) &&
                       PollUntil(pid, [&] { return LeastOffsetIn(pid, clip) >= size / 3; }) &&
                       kill(pid, SIGSTOP) == 0 && PollUntil(pid, [&] { return ProcessState(pid) == 'T'; });
  if (stopped) {
    if (c.truncated) {
      EXPECT_EQ(truncate(clip.c_str(), 0), 0);
    } else {
      std::ofstream(clip + ".new") << "another file\n";
      EXPECT_EQ(std::rename((clip + ".new").c_str(), clip.c_str()), 0);
    }
  }
  kill(pid, SIGCONT);
  ProcessResult r = run.Wait(pid);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const int32_t stated = TimelineFrames(r.out);
  ASSERT_EQ(stated, kLongFrames) << r.out;
  DecodedMedia media = DecodeMedia(run.Path("out.mp4"), true);
  ASSERT_TRUE(media.ok) << media.error;
  ASSERT_EQ(media.frames.size(), static_cast<size_t>(stated)) << "the timeline line is not what was written\n" << r.err;
  std::vector<int32_t> exported;
  for (const std::vector<uint8_t>& frame : media.frames)
    exported.push_back(ReadBurntNumber(frame, media.width, media.height, kLongFrames));
  // The pictures read before the change are each on their own frame; a frame whose
  // picture could not be read after it holds the last one that was.
  int32_t own = 0;
  while (own < stated && exported[static_cast<size_t>(own)] == own) ++own;
  const int32_t held = stated - own;
  const std::string said = ShortfallLine(r.err, clip);
  if (!stopped) {
    // The file was left as it was: the export is judged as that of a whole file.
    EXPECT_EQ(held, 0) << r.err;
    EXPECT_EQ(said, "") << r.err;
    GTEST_SKIP() << "the export ended before it could be stopped, so the file was not changed";
  }
  std::string change = c.said;
  if (c.truncated) change += " from " + std::to_string(size) + " to 0 bytes";
  EXPECT_NE(said.find(change), std::string::npos) << r.err;
  ASSERT_GT(own, 0) << r.err;
  for (int32_t k = own; k < stated; ++k)
    ASSERT_EQ(exported[static_cast<size_t>(k)], own - 1) << "frame " << k << "\n" << r.err;
  if (c.truncated) {
    if (held == 0) GTEST_SKIP() << "every picture had been read before the file was emptied";
    EXPECT_NE(said.find(std::to_string(held) + " frames show the picture before theirs"), std::string::npos) << said;
  } else {
    // The file opened is read to its end, whatever now bears its name.
    EXPECT_EQ(held, 0) << said;
    EXPECT_EQ(said.find("frames show the picture before"), std::string::npos) << said;
  }
}

const Change kChanges[] = {
    {"emptied", true, "the file shrank while it was read,"},
    {"replaced", false, "the file was replaced while it was read"},
};

INSTANTIATE_TEST_SUITE_P(Changes, ChangedInputExportTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& tested) { return std::string(tested.param.name); });

}  // namespace
