#include "encoder/frame_pump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "encoder/encode_plan.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/trace_capture.h"
#include "tests/encoder/recording_sink_writer.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"

namespace {

using pump_test::EventLog;
using pump_test::FakeHost;
using pump_test::RecordingSinkWriter;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace control = standin::testing;

// Stream indexes handed to the pump, seen in the log as "write 5" and "write 7". Being neither 0
// nor 1, they expose a pump that assumes the usual numbering instead of using its arguments.
constexpr DWORD kVideo = 5;
constexpr DWORD kAudio = 7;

// Shared base of the pump tests, including the two parameterized suites below.
class FramePump : public FreshStateTest {
 protected:
  // Runs the pump over the host's job with the given output rate (0: the source's).
  bool Pump(FakeHost& host, RecordingSinkWriter& writer, int32_t customFps = 0) {
    ExportSettingsRecord settings;
    settings.UseCustomFPS = customFps != 0;
    // OutputFPS keeps its default when no custom rate is asked for; UseCustomFPS is then false.
    if (customFps != 0) settings.OutputFPS = customFps;
    plan = MakeEncodePlan(host.job, settings);
    return PumpFrames(host.job, plan, &writer, kVideo, kAudio);
  }

  // The plan of the latest Pump call, kept so a test can check values such as outputFrameCount
  // afterwards. A second call overwrites it.
  EncodePlan plan{};
};

// The events of each output frame, split at its progress report.
std::vector<EventLog> ByOutputFrame(const EventLog& log) {
  // A group opens at each "progress" event, so events logged before the first one are dropped and
  // an aborted frame still gets a group of its own.
  std::vector<EventLog> frames;
  for (const std::string& event : log) {
    if (event.rfind("progress", 0) == 0) frames.emplace_back();
    if (!frames.empty()) frames.back().push_back(event);
  }
  return frames;
}

std::vector<LONGLONG> Times(const std::vector<pump_test::WrittenSample>& samples) {
  std::vector<LONGLONG> times;
  for (const auto& sample : samples) times.push_back(sample.time);
  return times;
}

// The full order for three frames: audio for a frame is fetched only after its video has been
// written, and both streams advance by 333333 units per frame, which is 10,000,000 / 30 truncated.
TEST_F(FramePump, CallsBackAndWritesInOrderWithTimesAndTurnedRows) {
  EventLog log;
  FakeHost host(log, 2, 3, 30, 1, 3, 48000, 2);
  RecordingSinkWriter writer(log);
  ASSERT_TRUE(Pump(host, writer));
  EXPECT_THAT(log, ElementsAre("progress 0/3", "abort?", "video 0", "write 5 at 0 for 333333", "audio 0+1600",
                               "write 7 at 0 for 333333",  //
                               "progress 1/3", "abort?", "video 1", "write 5 at 333333 for 333333", "audio 1600+1600",
                               "write 7 at 333333 for 333333",  //
                               "progress 2/3", "abort?", "video 2", "write 5 at 666666 for 333333", "audio 3200+1600",
                               "write 7 at 666666 for 333333"));
  const auto video = writer.Samples(kVideo);
  ASSERT_EQ(video.size(), 3u);
  // The host's last row is the writer's first.
  EXPECT_EQ(video[1].bytes,
            (std::vector<uint8_t>{18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17, 17, 16, 16, 16, 16, 16, 16}));
  const auto audio = writer.Samples(kAudio);
  ASSERT_EQ(audio.size(), 3u);
  // 1600 sample frames of two channels at two bytes each.
  EXPECT_EQ(audio[2].bytes.size(), 6400u);
  int16_t firstSample = 0;
  std::memcpy(&firstSample, audio[2].bytes.data(), 2);
  // The fake host's sample values depend on their position, so this shows that the third slice was
  // read from sample frame 3200.
  EXPECT_EQ(firstSample, 3200 * 4);
}

// A blended frame is turned as a plain one is: the host's last row is the writer's first.
TEST_F(FramePump, BlendedFramesAreTurnedToo) {
  EventLog log;
  FakeHost host(log, 2, 3, 30, 1, 3, 0, 2);  // row r of frame k holds k * 16 + r
  RecordingSinkWriter writer(log);
  ASSERT_TRUE(Pump(host, writer, 60));
  const auto video = writer.Samples(kVideo);
  ASSERT_GE(video.size(), 4u);
  // Output frames 1 and 3 are half of source frames 0 and 1, and of 1 and 2.
  const std::vector<std::vector<uint8_t>> rows = {{2, 1, 0}, {10, 9, 8}, {18, 17, 16}, {26, 25, 24}};
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<uint8_t> expected;
    for (const uint8_t row : rows[i]) expected.insert(expected.end(), 6, row);
    EXPECT_EQ(video[i].bytes, expected) << "output frame " << i;
  }
}

// One retiming case. The lists fetched and shown may cover just the leading output frames, while
// outputFrameCount covers the whole run.
struct MappingCase {
  const char* name;
  int32_t rate, scale, frameCount, customFps;
  std::vector<uint8_t> frameBytes;  // flat value of each source frame
  int32_t outputFrameCount;
  std::vector<std::vector<int32_t>> fetched;  // source frames fetched for the first output frames
  std::vector<uint8_t> shown;                 // byte of the first output frames' pictures
};

class FramePumpMapping : public FramePump, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(FramePumpMapping, FetchesAndBlendsTheRightSourceFrames) {
  const MappingCase& c = GetParam();
  EventLog log;
  FakeHost host(log, 4, 2, c.rate, c.scale, c.frameCount, 0, 2);
  // Pictures are flat, so a single byte identifies the source frame or the mix; the values repeat
  // if the timeline is longer than the list.
  host.frameByte = [&](int32_t frame, int32_t) { return c.frameBytes[size_t(frame) % c.frameBytes.size()]; };
  RecordingSinkWriter writer(log);
  ASSERT_TRUE(Pump(host, writer, c.customFps));
  EXPECT_EQ(plan.outputFrameCount, c.outputFrameCount);
  const auto frames = ByOutputFrame(log);
  const auto video = writer.Samples(kVideo);
  ASSERT_EQ(video.size(), size_t(c.outputFrameCount));
  for (size_t i = 0; i < c.fetched.size(); ++i) {
    // Comparing the whole list of fetches also catches needless ones: an unblended frame must
    // fetch one picture, not two.
    std::vector<std::string> expected;
    for (int32_t source : c.fetched[i]) expected.push_back("video " + std::to_string(source));
    std::vector<std::string> got;
    for (const std::string& event : frames[i])
      if (event.rfind("video", 0) == 0) got.push_back(event);
    EXPECT_EQ(got, expected) << "output frame " << i;
  }
  // A 4 by 2 picture at three bytes a pixel has 24 bytes.
  for (size_t i = 0; i < c.shown.size(); ++i)
    EXPECT_EQ(video[i].bytes, std::vector<uint8_t>(24, c.shown[i])) << "output frame " << i;
}

// At double rate the last output frame lies at 2.5, but there is no frame 3, so frame 2 is fetched
// once and shown unmixed. The 1001 and 1002 rows sit on either side of the blend threshold: a
// fraction of 0.001 shows frame 1 alone, while 0.002 mixes 0.998 * 250 = 249.5, stored as 249.
// Output counts are rounded down: 2 frames from 24 to 30 fps make 2.5, so 2.
INSTANTIATE_TEST_SUITE_P(
    Rates, FramePumpMapping,
    ::testing::Values(
        MappingCase{"SameRateNeverBlends", 30, 1, 3, 0, {10, 20, 30}, 3, {{0}, {1}, {2}}, {10, 20, 30}},
        MappingCase{"CustomEqualToSourceNeverBlends", 30, 1, 3, 30, {10, 20, 30}, 3, {{0}, {1}, {2}}, {10, 20, 30}},
        MappingCase{"DoubleRateMixesNeighboursHalfAndHalf",
                    30,
                    1,
                    3,
                    60,
                    {0, 200, 100},
                    6,
                    {{0}, {0, 1}, {1}, {1, 2}, {2}, {2}},
                    {0, 100, 200, 150, 100, 100}},
        MappingCase{"HalfRateShowsEveryOtherFrame", 60, 1, 6, 30, {1, 2, 3, 4, 5, 6}, 3, {{0}, {2}, {4}}, {1, 3, 5}},
        MappingCase{"FourFifthsTruncatesDown", 24, 1, 2, 30, {200, 0}, 2, {{0}, {0, 1}}, {200, 39}},
        MappingCase{"FourFifthsOtherWay", 24, 1, 2, 30, {0, 200}, 2, {{0}, {0, 1}}, {0, 160}},
        MappingCase{"OneThirdOfEqualBytesLosesOne", 30, 1, 2, 90, {255, 255}, 6, {{0}, {0, 1}}, {255, 254}},
        MappingCase{"FractionOfOneThousandthShowsEarlierFrame", 1001, 1, 3, 1000, {7, 8, 9}, 2, {{0}, {1}}, {7, 8}},
        MappingCase{"FractionOfTwoThousandthsBlends", 1002, 1, 3, 1000, {0, 250, 0}, 2, {{0}, {1, 2}}, {0, 249}},
        MappingCase{
            "ExactFractionalRateMapsOneToOne", 30000, 1001, 4, 0, {1, 2, 3, 4}, 4, {{0}, {1}, {2}, {3}}, {1, 2, 3, 4}},
        MappingCase{"ExactFractionalRateRetimedTo60",
                    30000,
                    1001,
                    3,
                    60,
                    {0, 200, 100},
                    6,
                    {{0}, {0, 1}, {0, 1}, {1, 2}},
                    {0, 99, 199, 150}}),
    [](const auto& param) { return std::string(param.param.name); });

// Video time advances only when a sample is written, so later pictures close the gap. At 60 fps,
// output frames 0, 4 and 5 survive and get times 0, 166666 and 333332: the last is twice the
// truncated duration 166666, not a time computed from the frame number. Audio is still asked for
// and written for every output frame.
TEST_F(FramePump, MissingFramesLoseTheirVideoSampleButKeepTheirAudio) {
  struct Case {
    int32_t customFps;
    std::vector<LONGLONG> videoTimes;
    size_t audioSamples;
  };
  // Frame 1 is missing. Unblended, output frame 1 needs it; at 60 fps on 30, output
  // frames 1, 2 and 3 do.
  for (const Case& c : {Case{0, {0, 333333}, 3}, Case{60, {0, 166666, 333332}, 6}}) {
    EventLog log;
    FakeHost host(log, 2, 2, 30, 1, 3, 48000, 1);
    host.missingFrames = {1};
    RecordingSinkWriter writer(log);
    ASSERT_TRUE(Pump(host, writer, c.customFps));
    EXPECT_EQ(Times(writer.Samples(kVideo)), c.videoTimes) << c.customFps;
    EXPECT_EQ(writer.Samples(kAudio).size(), c.audioSamples) << c.customFps;
  }
}

// One audio case: the format, the frame rate, what the host delivers, and the leading requests and
// samples expected. A null read means the host delivers exactly what was asked.
struct AudioCase {
  const char* name;
  int32_t audioRate, channels, rate, scale;
  std::function<int32_t(int32_t)> read;
  std::vector<std::string> asked;  // the first getAudio calls
  std::vector<size_t> bytes;       // the first audio samples' sizes
  std::vector<LONGLONG> times;     // and their times
};

class FramePumpAudio : public FramePump, public ::testing::WithParamInterface<AudioCase> {};

// Requests follow the frame number, but sample times follow what was really written. A first read
// of 1000 out of 1600 lasts 208333 units, so the next sample starts there and the third at 208333
// + 333333 = 541666, while the second request still begins at sample frame 1600. If the first read
// yields nothing, the second slice is written at time 0.
TEST_P(FramePumpAudio, CutsAndWritesSlices) {
  const AudioCase& c = GetParam();
  EventLog log;
  FakeHost host(log, 2, 2, c.rate, c.scale, 4, c.audioRate, c.channels);
  int32_t call = 0;
  // Negating the count on the first call lets a case's function tell the first slice from later
  // ones without keeping state.
  host.audioRead = [&](int32_t asked) { return c.read ? c.read(call++ == 0 ? -asked : asked) : asked; };
  RecordingSinkWriter writer(log);
  ASSERT_TRUE(Pump(host, writer));
  std::vector<std::string> asked;
  for (const std::string& event : log)
    if (event.rfind("audio", 0) == 0) asked.push_back(event);
  // Only trims: if the pump asked fewer times than the case lists, the list stays short and the
  // comparison fails.
  asked.resize(std::min(asked.size(), c.asked.size()));
  EXPECT_EQ(asked, c.asked);
  const auto samples = writer.Samples(kAudio);
  std::vector<size_t> bytes;
  std::vector<LONGLONG> times;
  // Stops at the shorter list, so a case can give just its leading samples.
  for (size_t k = 0; k < samples.size() && k < c.bytes.size(); ++k) {
    bytes.push_back(samples[k].bytes.size());
    times.push_back(samples[k].time);
  }
  EXPECT_EQ(bytes, c.bytes);
  EXPECT_EQ(times, c.times);
  // Video is untouched by whatever the audio does.
  EXPECT_EQ(writer.Samples(kVideo).size(), 4u);
}

// read: what the host reports for the first slice (its argument is minus the count
// asked for) and for the later ones (the count asked for).
INSTANTIATE_TEST_SUITE_P(
    Slices, FramePumpAudio,
    ::testing::Values(
        AudioCase{"FullStereoSlices",
                  48000,
                  2,
                  30,
                  1,
                  nullptr,
                  {"audio 0+1600", "audio 1600+1600"},
                  {6400, 6400},
                  {0, 333333}},
        AudioCase{"AlternatingSliceLengths",
                  44100,
                  1,
                  24,
                  1,
                  nullptr,
                  {"audio 0+1837", "audio 1837+1838", "audio 3675+1837", "audio 5512+1838"},
                  {3674, 3676},
                  {0, 416553}},
        AudioCase{"ExactFractionalRate",
                  48000,
                  2,
                  30000,
                  1001,
                  nullptr,
                  {"audio 0+1601", "audio 1601+1602", "audio 3203+1601"},
                  {6404, 6408},
                  {0, 333541}},
        AudioCase{"NothingReadWritesNothingAndAsksOn",
                  48000,
                  1,
                  30,
                  1,
                  [](int32_t n) { return n < 0 ? 0 : n; },
                  {"audio 0+1600", "audio 1600+1600"},
                  {3200, 3200},
                  {0, 333333}},
        AudioCase{"NullDataWritesNothing",
                  48000,
                  1,
                  30,
                  1,
                  [](int32_t n) { return n < 0 ? -1 : n; },
                  {"audio 0+1600", "audio 1600+1600"},
                  {3200, 3200},
                  {0, 333333}},
        AudioCase{"ShortReadCarriesWhatCameAndItsDuration",
                  48000,
                  1,
                  30,
                  1,
                  [](int32_t n) { return n < 0 ? 1000 : n; },
                  {"audio 0+1600", "audio 1600+1600"},
                  {2000, 3200, 3200},
                  {0, 208333, 541666}},
        AudioCase{"OverlongReadCountsAsAsked",
                  48000,
                  1,
                  30,
                  1,
                  [](int32_t n) { return n < 0 ? 1 << 30 : n; },
                  {"audio 0+1600", "audio 1600+1600"},
                  {3200, 3200},
                  {0, 333333}},
        AudioCase{"NoAudioRateAsksForNothing", 0, 2, 30, 1, nullptr, {}, {}, {}},
        // A sample frame of no bytes, or of fewer than none, carries nothing: the slice
        // is still asked for, as the host expects, and never written.
        AudioCase{"NoChannelsWritesNoAudio", 48000, 0, 30, 1, nullptr, {"audio 0+1600", "audio 1600+1600"}, {}, {}},
        AudioCase{
            "NegativeChannelsWriteNoAudio", 48000, -2, 30, 1, nullptr, {"audio 0+1600", "audio 1600+1600"}, {}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// An abort is a normal end, so the pump still returns true. The check comes after the progress
// report and before any fetch: an abort at call 2, counted from zero, leaves two complete frames
// and a third group with nothing but the report and the check.
TEST_F(FramePump, AbortEndsThePassAtOnce) {
  for (int32_t abortAt : {0, 2}) {
    EventLog log;
    FakeHost host(log, 2, 2, 30, 1, 5, 48000, 2);
    host.abortAtCall = abortAt;
    RecordingSinkWriter writer(log);
    ASSERT_TRUE(Pump(host, writer));
    const auto frames = ByOutputFrame(log);
    ASSERT_EQ(frames.size(), size_t(abortAt) + 1);
    EXPECT_THAT(frames.back(), ElementsAre("progress " + std::to_string(abortAt) + "/5", "abort?"));
    EXPECT_EQ(writer.Samples(kVideo).size(), size_t(abortAt));
    EXPECT_EQ(writer.Samples(kAudio).size(), size_t(abortAt));
  }
}

// A picture without pixels is still fetched from the host but never written, and audio goes on as
// usual. With no frames at all the pump succeeds without calling the host even once, not even for
// progress.
TEST_F(FramePump, EmptyPicturesAndEmptyTimelines) {
  {
    EventLog log;
    FakeHost host(log, 0, 4, 30, 1, 2, 48000, 2);
    RecordingSinkWriter writer(log);
    ASSERT_TRUE(Pump(host, writer));
    EXPECT_THAT(ByOutputFrame(log)[1],
                ElementsAre("progress 1/2", "abort?", "video 1", "audio 1600+1600", "write 7 at 333333 for 333333"));
    EXPECT_TRUE(writer.Samples(kVideo).empty());
  }
  {
    EventLog log;
    FakeHost host(log, 4, 0, 30, 1, 2, 48000, 2);
    RecordingSinkWriter writer(log);
    ASSERT_TRUE(Pump(host, writer));
    EXPECT_TRUE(writer.Samples(kVideo).empty());
    EXPECT_EQ(writer.Samples(kAudio).size(), 2u);
  }
  {
    EventLog log;
    FakeHost host(log, 4, 4, 30, 1, 0, 48000, 2);
    RecordingSinkWriter writer(log);
    ASSERT_TRUE(Pump(host, writer));
    EXPECT_TRUE(log.empty());
  }
}

// A dropped sample does not advance its stream's clock, so the next good one takes over its time.
// When the very first buffer fails, the two remaining pictures are written at 0 and 333333, and
// the audio keeps its three times.
TEST_F(FramePump, SamplesThatCannotBeMadeAreDroppedAndTheirTimeKept) {
  struct Case {
    const char* operation;
    // With turns taken, call 1 is the first picture, call 3 the second picture and call 4 the
    // second audio slice.
    int nth;  // among the pump's calls of it; video and audio take turns
    std::vector<LONGLONG> videoTimes;
    std::vector<LONGLONG> audioTimes;
  };
  for (const Case& c : {Case{"MFCreateMemoryBuffer", 1, {0, 333333}, {0, 333333, 666666}},
                        Case{"IMFMediaBuffer::Lock", 4, {0, 333333, 666666}, {0, 333333}},
                        Case{"MFCreateSample", 3, {0, 333333}, {0, 333333, 666666}}}) {
    // Call counts and planned failures from the previous case must not carry over, or nth would
    // pick the wrong call.
    control::ResetControls();
    // Taken before the inner block and compared after it, when the writer and the samples it kept
    // are gone; comparing earlier would count those as leaks.
    const int objectsBefore = control::LiveMediaObjects();
    {
      EventLog log;
      FakeHost host(log, 2, 2, 30, 1, 3, 48000, 2);
      RecordingSinkWriter writer(log);
      control::FailCall(c.operation, c.nth, E_OUTOFMEMORY);
      ASSERT_TRUE(Pump(host, writer));
      EXPECT_EQ(Times(writer.Samples(kVideo)), c.videoTimes) << c.operation;
      EXPECT_EQ(Times(writer.Samples(kAudio)), c.audioTimes) << c.operation;
    }
    EXPECT_EQ(control::LiveMediaObjects(), objectsBefore) << c.operation;
    // A buffer that could not be locked is not unlocked; Samples() locked the kept ones.
    EXPECT_EQ(control::CallCount("IMFMediaBuffer::Unlock"),
              control::CallCount("IMFMediaBuffer::Lock") - (std::string(c.operation) == "IMFMediaBuffer::Lock"))
        << c.operation;
  }
}

// A writer that refuses a sample has failed and refuses every later one: the pump stops
// at the first refusal, fetches and writes nothing more, and reports the failure.
TEST_F(FramePump, TheFirstRefusedSampleEndsThePump) {
  // Cases 1 and 3 refuse a picture, so that frame's audio must not even be fetched; case 2 refuses
  // the first audio slice, after its picture was accepted. The sample counts cover accepted writes
  // only.
  struct Case {
    int refuseFrom;     // the first WriteSample that fails; video and audio take turns
    EventLog lastPass;  // the events of the last output frame begun
    size_t passes, video, audio;
  };
  for (const Case& c :
       {Case{1, {"progress 0/3", "abort?", "video 0", "write 5 at 0 for 333333 refused"}, 1, 0, 0},
        Case{2,
             {"progress 0/3", "abort?", "video 0", "write 5 at 0 for 333333", "audio 0+1600",
              "write 7 at 0 for 333333 refused"},
             1,
             1,
             0},
        Case{3, {"progress 1/3", "abort?", "video 1", "write 5 at 333333 for 333333 refused"}, 2, 1, 1}}) {
    EventLog log;
    FakeHost host(log, 2, 2, 30, 1, 3, 48000, 2);
    RecordingSinkWriter writer(log);
    writer.refuseFromWrite = c.refuseFrom;
    EXPECT_FALSE(Pump(host, writer)) << c.refuseFrom;
    const auto passes = ByOutputFrame(log);
    // Must hold before passes.back() is read, since that is undefined on an empty vector.
    ASSERT_EQ(passes.size(), c.passes) << c.refuseFrom;
    EXPECT_EQ(passes.back(), c.lastPass) << c.refuseFrom;
    EXPECT_EQ(writer.Samples(kVideo).size(), c.video) << c.refuseFrom;
    EXPECT_EQ(writer.Samples(kAudio).size(), c.audio) << c.refuseFrom;
  }
}

// Against a writer that does not throttle, the pump waits while the writer holds more
// than 8 video samples it has not encoded: right after a WriteSample it holds at most 9,
// the 8 and the one just written. A count that moves late or never, or no count at all,
// never holds it up for good: a wait in which the count stands still for 500 ms (a
// stall) lets the frame on. Before the first sample is encoded each stall doubles the
// allowance, so an encoder that holds many frames before its first costs a few stalls,
// not one a frame; after it, the allowance stays, and the pump waits no more, saying so
// in one debugger line, until it sees the count move: a count that stopped costs one
// stall for the whole export, one that goes on again is waited on again.
TEST_F(FramePump, StaysAFewFramesAheadOfTheEncoderAndNeverWaitsForGood) {
  using Encoder = RecordingSinkWriter::Encoder;
  struct Row {
    const char* what;
    Encoder encoder;
    int32_t frames;
    uint64_t mostHeld;  // after any WriteSample
    uint64_t stalls;
    size_t lines;  // debugger lines that say the pump no longer waits
  };
  const Row rows[] = {
      {"an encoder that keeps up", Encoder::kKeepsUp, 40, 0, 0, 0},
      {"an encoder behind the pump", Encoder::kEveryOtherLook, 40, 9, 0, 0},
      // After the pause the pump looks without waiting; the count moves at its first
      // look, and the waits are back.
      {"an encoder behind the pump that pauses once", Encoder::kPausesOnce, 60, 10, 1, 1},
      // Stalls at 9 and 17 held raise the allowance to 32, above the 21 it comes to hold.
      {"an encoder that holds more than that before its first", Encoder::kHoldsTwenty, 40, 21, 2, 0},
      // One stall at 9 held (11 received), then none for the 29 frames after it.
      {"a count that stops once samples were encoded", Encoder::kStopsAtTwo, 40, 38, 1, 1},
      // Stalls at 9, 17 and 33 held.
      {"a count that never moves", Encoder::kHoldsAll, 40, 40, 3, 0},
      {"no statistics", Encoder::kNoStatistics, 40, 40, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EventLog log;
    FakeHost host(log, 2, 2, 30, 1, row.frames, 0, 2);
    RecordingSinkWriter writer(log);
    writer.encoder = row.encoder;
    ASSERT_TRUE(Pump(host, writer));
    EXPECT_EQ(writer.Samples(kVideo).size(), size_t(row.frames));
    EXPECT_EQ(writer.MostHeld(kVideo), row.mostHeld);
    EXPECT_EQ(writer.Stalls(kVideo), row.stalls);
    const std::vector<std::string> lines = control::TakeTraceLines();
    EXPECT_EQ(lines.size(), row.lines) << ::testing::PrintToString(lines);
    for (const std::string& line : lines)
      EXPECT_EQ(line.rfind("OutputDebugStringW: Wavelark: the writer's count of encoded video samples stood at ", 0),
                0u)
          << line;
  }
}

// The exception must pass through the pump to its caller, releasing whatever the pump held on the
// way out.
TEST_F(FramePump, AnExceptionInASampleLeaksNothing) {
  const int objectsBefore = control::LiveMediaObjects();
  {
    EventLog log;
    FakeHost host(log, 2, 2, 30, 1, 3, 48000, 2);
    RecordingSinkWriter writer(log);
    // The second sample made is the first audio slice, so by then one picture has already been
    // handed to the writer.
    control::ThrowOnCall("MFCreateSample", 2);
    EXPECT_THROW(Pump(host, writer), std::runtime_error);
  }
  // Checked after the inner block, once the writer has let go of the picture it had accepted.
  EXPECT_EQ(control::LiveMediaObjects(), objectsBefore);
}

}  // namespace
