// What the writer accepts when it is made and its streams are declared, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/testing/trace_capture.h"
#include "platform/testing/writer_personality.h"
#include "standin/writer_limits.h"
#include "tests/platform/media_foundation/media_test_support.h"

namespace {

using namespace media_test;

// These tests drive a sink writer through creation, AddStream, SetInputMediaType and BeginWriting,
// and check at which of those steps a bad argument, media type or call order is refused. The table
// tests start from media types that pass, change one thing per row, and compare the HRESULT and
// the text of the trace line with what the row expects. The writer personality and the trace are
// state outside the fixture: a test picks the personality before it creates a writer, and empties
// the trace before the call whose line it wants to count. EncoderLimits calls the limit checks
// directly, without a writer.
class SinkWriterSetup : public MediaTest {};

// Hands the HRESULT back through `result` and the writer as the return value, so a caller can
// check both that a call failed and that it left the writer null.
Ref<IMFSinkWriter> CreateWriter(const std::string& path, HRESULT* result) {
  Ref<IMFSinkWriter> writer;
  // Each byte of the path becomes one UTF-16 unit, which is right only for ASCII paths. The string
  // is a local because the pointer from c_str() has to stay valid during the call below.
  const std::u16string url(path.begin(), path.end());
  *result = MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, writer.Out());
  return writer;
}

// Builds the 64-bit attributes that hold two 32-bit values: width over height, or numerator over
// denominator. Pack(320, 240) is 320 * 2^32 + 240. The parameters are 64 bits wide so the shift
// loses nothing, and `low` must fit in 32 bits or it would run into the upper half.
constexpr UINT64 Pack(UINT64 high, UINT64 low) { return (high << 32) | low; }

// The writer's trace since the last look is one line from `operation` that says `cause`.
void ExpectOneTraceLine(const std::string& operation, const std::string& cause) {
  // Taking the lines also empties the trace, so two of these calls in a row each see only what
  // happened between them.
  const std::vector<std::string> lines = standin::testing::TakeTraceLines();
  // Guards the lines[0] reads below against an empty vector. A failed ASSERT leaves this helper
  // only; the calling test goes on.
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  // rfind with position 0 can match only at the start of the line, so this is a prefix test, while
  // the cause may stand anywhere in the line.
  EXPECT_EQ(lines[0].rfind(operation, 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(cause), std::string::npos) << lines[0];
}

// The call makes the file at the URL itself and holds it. A writer that never began
// writing takes it away again under the FFmpeg personality; Windows' writer has created
// it, empty, and leaves it.
TEST_F(SinkWriterSetup, ContainerComesFromTheExtensionInAnyCaseAndTheCallCreatesTheFile) {
  for (const auto personality : {standin::WriterPersonality::kFfmpeg, standin::WriterPersonality::kWindows}) {
    standin::testing::SetWriterPersonality(personality);
    const bool windows = personality == standin::WriterPersonality::kWindows;
    for (const char* name : {"a.mp4", "b.MP4", "c.Mp4"}) {
      SCOPED_TRACE(std::string(name) + (windows ? " (Windows)" : " (FFmpeg)"));
      const std::string path = TempPath(name);
      // The temporary stream is closed at the end of this statement, so the 7 bytes of "earlier"
      // are on disk before the writer opens the path.
      std::ofstream(path) << "earlier";
      HRESULT result;
      Ref<IMFSinkWriter> writer = CreateWriter(path, &result);
      EXPECT_EQ(result, S_OK);
      // A file that was there before is emptied under Windows (0 bytes) and keeps its 7 bytes
      // under FFmpeg.
      EXPECT_EQ(std::filesystem::file_size(path), windows ? 0u : 7u);
      writer.Reset();
      // Releasing the unused writer must not remove a file that it did not create, under either
      // personality.
      EXPECT_EQ(std::filesystem::file_size(path), windows ? 0u : 7u);
      // The second half needs a path with no file, so that the file found next can only come from
      // the create call.
      std::filesystem::remove(path);
      writer = CreateWriter(path, &result);
      EXPECT_TRUE(std::filesystem::exists(path));
      writer.Reset();
      // Now the writer made the file itself, so the release removes it under FFmpeg and leaves it
      // under Windows.
      EXPECT_EQ(std::filesystem::exists(path), windows);
      std::filesystem::remove(path);
    }
  }
  // The loop ends with the Windows personality set. Without this reset the refusals below would be
  // checked under that one instead of the default.
  standin::testing::ResetWriterPersonality();
  const std::string noFolder = TempPath("missing") + "/x.mp4";
  // Only the last extension counts: "mp4" has no dot and "a.mp4.tmp" ends in .tmp. The fourth path
  // has the right extension but lies in a folder that this test never creates.
  for (const std::string& path : {TempPath("a.mkv"), TempPath("mp4"), TempPath("a.mp4.tmp"), noFolder}) {
    HRESULT result;
    Ref<IMFSinkWriter> writer = CreateWriter(path, &result);
    EXPECT_LT(result, 0) << path;
    EXPECT_EQ(writer.get(), nullptr) << path;
    // A refused call must leave no file behind, not even for a path that could have been written.
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
  // Calls the function directly because CreateWriter always passes a non-null URL.
  IMFSinkWriter* writer = nullptr;
  EXPECT_LT(MFCreateSinkWriterFromURL(nullptr, nullptr, nullptr, &writer), 0);
  EXPECT_EQ(writer, nullptr);
}

// Turns every slash of an absolute Linux path into a backslash, then looks for the file under the
// original path, so the writer has to translate the separators back.
TEST_F(SinkWriterSetup, WindowsPathsWithBackslashesNameLinuxFiles) {
  const std::string path = TempPath("back.mp4");
  std::string windowsForm = path;
  std::replace(windowsForm.begin(), windowsForm.end(), '/', '\\');
  HRESULT result;
  Ref<IMFSinkWriter> writer = CreateWriter(windowsForm, &result);
  EXPECT_EQ(result, S_OK);
  // Checked while the writer is still held, because releasing one that never began writing can
  // take the file away.
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(SinkWriterSetup, NeedsMediaFoundationStarted) {
  // The assertion matters: if the shutdown failed, the create call below would be tested in the
  // wrong state.
  ASSERT_EQ(MFShutdown(), S_OK);
  HRESULT result;
  Ref<IMFSinkWriter> writer = CreateWriter(TempPath("early.mp4"), &result);
  EXPECT_EQ(result, MF_E_NOT_INITIALIZED);
  // Puts back the started state in which the test began, so that whatever runs afterwards finds
  // Media Foundation running.
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
}

// "Call CoInitialize(Ex) and MFStartup before calling this function": under the Windows
// personality a thread without COM gets no writer and no file, and the trace says why; a
// thread with COM in either model gets one. FFmpeg needs no COM. Each try runs on a
// thread of its own, which starts without COM.
TEST_F(SinkWriterSetup, UnderWindowsTheWriterIsMadeOnlyOnAThreadWithCom) {
  for (const auto personality : {standin::WriterPersonality::kFfmpeg, standin::WriterPersonality::kWindows}) {
    standin::testing::SetWriterPersonality(personality);
    const bool windows = personality == standin::WriterPersonality::kWindows;
    for (const int model : {-1, int(COINIT_APARTMENTTHREADED), int(COINIT_MULTITHREADED)}) {
      SCOPED_TRACE(std::string(windows ? "Windows" : "FFmpeg") + ", model " + std::to_string(model));
      const std::string path = TempPath("com.mp4");
      HRESULT result = E_FAIL;
      std::thread([&] {
        if (model >= 0) CoInitializeEx(nullptr, DWORD(model));
        CreateWriter(path, &result);
        if (model >= 0) CoUninitialize();
      }).join();
      const bool refused = windows && model < 0;
      EXPECT_EQ(result, refused ? CO_E_NOTINITIALIZED : S_OK);
      // Windows' writer makes the file when it is made, and leaves it.
      EXPECT_EQ(std::filesystem::exists(path), windows && !refused);
      std::filesystem::remove(path);
      if (refused)
        ExpectOneTraceLine("MFCreateSinkWriterFromURL: ", "COM is not initialised on the calling thread");
      else
        EXPECT_TRUE(standin::testing::TakeTraceLines().empty());
    }
  }
}

// One row per thing the encoders cannot take: the call that refuses it answers with a
// negative HRESULT, the call before it still succeeds, and the writer's trace has one
// line from the refusing call that names the limit.
TEST_F(SinkWriterSetup, RefusesWhatTheEncodersCannotTakeAndSaysWhy) {
  // Names the call that must refuse the row. It decides how far the loop below goes and which
  // operation the trace line must start with.
  enum Refuser { kAddStream, kSetInput };
  enum Kind { kVideo, kAudio };
  struct Row {
    const char* what;
    Kind kind;
    Refuser refuser;
    // Runs on both types before either is handed to the writer, so a row can alter one side to
    // make a mismatch or both to keep them in agreement.
    std::function<void(IMFMediaType* output, IMFMediaType* input)> change;
    const char* cause;  // in the trace line
  };
  // Sets the same size on both types, so that the size itself is at issue and not a difference
  // between output and input.
  const auto size = [](UINT32 w, UINT32 h) {
    return [=](IMFMediaType* output, IMFMediaType* input) {
      output->SetUINT64(MF_MT_FRAME_SIZE, Pack(w, h));
      input->SetUINT64(MF_MT_FRAME_SIZE, Pack(w, h));
    };
  };
  // The returned lambda copies the key and the value, so it stays valid in the table after this
  // call has returned.
  const auto onOutput = [](const GUID& key, UINT32 value) {
    return [=](IMFMediaType* output, IMFMediaType*) { output->SetUINT32(key, value); };
  };
  const auto onInput = [](const GUID& key, UINT32 value) {
    return [=](IMFMediaType*, IMFMediaType* input) { input->SetUINT32(key, value); };
  };
  // Changes the output alone, which is enough because AddStream refuses these rows before the
  // input type is used.
  const auto rate = [](UINT32 numerator, UINT32 denominator) {
    return
        [=](IMFMediaType* output, IMFMediaType*) { output->SetUINT64(MF_MT_FRAME_RATE, Pack(numerator, denominator)); };
  };
  // Each cause is a substring of the trace line, so a row may quote the whole reason or just the
  // part that tells it apart. The numbers follow from the base types: 8192x8192 is 512 x 512 =
  // 262144 macroblocks, a row of 320 pixels is 960 bytes and 4 more make 964, and 48000 Hz x 4
  // bytes a block is 192000 bytes a second.
  const Row rows[] = {
      {"odd width", kVideo, kAddStream, size(321, 240), "frame 321x240 refused: width and height must be even"},
      {"odd height", kVideo, kAddStream, size(320, 241), "must be even and above 0"},
      {"zero width", kVideo, kAddStream, size(0, 240), "must be even and above 0"},
      {"zero height", kVideo, kAddStream, size(320, 0), "must be even and above 0"},
      {"wider than the encoder", kVideo, kAddStream, size(16386, 240), "at most 16384 pixels a side"},
      {"more than the highest level holds", kVideo, kAddStream, size(8192, 8192),
       "262144 macroblocks of 16x16, and H.264's highest level (6.2) holds at most 139264"},
      {"frame rate numerator 0", kVideo, kAddStream, rate(0, 1), "frame rate 0/1 refused"},
      {"frame rate denominator 0", kVideo, kAddStream, rate(30, 0), "from 1 to 2147483647"},
      {"a frame longer than an MP4 sample", kVideo, kAddStream, rate(1, 300), "longer than an MP4 sample can"},
      {"more than 10^9 bits a frame", kVideo, kAddStream,
       [](IMFMediaType* output, IMFMediaType*) {
         // At one frame a second the whole bitrate falls on a single frame, so this is 1 bit over
         // the limit of 10^9 bits a frame.
         output->SetUINT32(MF_MT_AVG_BITRATE, 1'000'000'001u);
         output->SetUINT64(MF_MT_FRAME_RATE, Pack(1, 1));
       },
       "bitrate 1000000001 bit/s at 1/1 fps refused: a frame would get more than 10^9 bits"},
      {"profile 88 (extended)", kVideo, kAddStream, onOutput(MF_MT_MPEG2_PROFILE, 88),
       "profile 88 refused: the encoder takes 66 (Baseline), 77 (Main) or 100 (High)"},
      {"interlaced", kVideo, kAddStream, onOutput(MF_MT_INTERLACE_MODE, 3), "interlace mode 3 refused"},
      {"frame size 0 x 0", kVideo, kAddStream,
       [](IMFMediaType* output, IMFMediaType*) { output->SetUINT64(MF_MT_FRAME_SIZE, 0); }, "frame 0x0 refused"},
      {"output subtype RGB24", kVideo, kAddStream,
       [](IMFMediaType* output, IMFMediaType*) { output->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24); },
       "output MFMediaType_Video/MFVideoFormat_RGB24 refused: the writer encodes"},
      {"H.264 under the audio major type", kVideo, kAddStream,
       [](IMFMediaType* output, IMFMediaType*) { output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio); },
       "output MFMediaType_Audio/MFVideoFormat_H264 refused"},
      {"input subtype H.264", kVideo, kSetInput,
       [](IMFMediaType*, IMFMediaType* input) { input->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264); },
       "stream 0: input MFMediaType_Video/MFVideoFormat_H264 refused"},
      {"input of another size", kVideo, kSetInput,
       [](IMFMediaType*, IMFMediaType* input) { input->SetUINT64(MF_MT_FRAME_SIZE, Pack(640, 480)); },
       "input frame 640x480 refused: the H.264 stream is 320x240"},
      {"input at another rate", kVideo, kSetInput,
       [](IMFMediaType*, IMFMediaType* input) { input->SetUINT64(MF_MT_FRAME_RATE, Pack(25, 1)); },
       "input frame rate 25/1 refused: the H.264 stream runs at 30/1"},
      {"stride with padding", kVideo, kSetInput, onInput(MF_MT_DEFAULT_STRIDE, 320 * 3 + 4),
       "stride 964 refused: rows are width x 3 = 960 bytes"},
      {"stride 0", kVideo, kSetInput, onInput(MF_MT_DEFAULT_STRIDE, 0), "stride 0 refused"},
      {"sample rate 22,051", kAudio, kAddStream, onOutput(MF_MT_AUDIO_SAMPLES_PER_SECOND, 22'051),
       "AAC sample rate 22051 Hz refused: the AAC encoder takes 7350, 8000, 11025, 12000, 16000, 22050, 24000, "
       "32000, 44100, 48000, 64000, 88200, 96000 Hz"},
      {"sample rate 0", kAudio, kAddStream, onOutput(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0), "sample rate 0 Hz refused"},
      {"no channels", kAudio, kAddStream, onOutput(MF_MT_AUDIO_NUM_CHANNELS, 0), "AAC with 0 channels refused"},
      {"seven channels", kAudio, kAddStream, onOutput(MF_MT_AUDIO_NUM_CHANNELS, 7),
       "AAC with 7 channels refused: the AAC encoder takes 1 to 6 or 8 channels"},
      {"nine channels", kAudio, kAddStream, onOutput(MF_MT_AUDIO_NUM_CHANNELS, 9), "AAC with 9 channels refused"},
      {"byte rate 0", kAudio, kAddStream, onOutput(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0), "AAC byte rate 0 refused"},
      {"8-bit input", kAudio, kSetInput, onInput(MF_MT_AUDIO_BITS_PER_SAMPLE, 8),
       "PCM input of 8 bits a sample refused: the writer takes 16-bit samples"},
      {"24-bit input", kAudio, kSetInput, onInput(MF_MT_AUDIO_BITS_PER_SAMPLE, 24), "24 bits a sample refused"},
      {"input at another rate", kAudio, kSetInput, onInput(MF_MT_AUDIO_SAMPLES_PER_SECOND, 44'100),
       "PCM input sample rate 44100 refused: the AAC stream needs 48000"},
      {"input with another channel count", kAudio, kSetInput, onInput(MF_MT_AUDIO_NUM_CHANNELS, 1),
       "channel count 1 refused: the AAC stream needs 2"},
      {"block alignment 3", kAudio, kSetInput, onInput(MF_MT_AUDIO_BLOCK_ALIGNMENT, 3),
       "block alignment 3 refused: 2 channels of 16 bits make 4"},
      {"input byte rate not rate x block", kAudio, kSetInput, onInput(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 1000),
       "byte rate 1000 refused: rate x block alignment is 192000"},
      {"input subtype AAC", kAudio, kSetInput,
       [](IMFMediaType*, IMFMediaType* input) { input->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC); },
       "input MFMediaType_Audio/MFAudioFormat_AAC refused: the AAC stream takes MFMediaType_Audio/MFAudioFormat_PCM"},
  };
  const VideoSpec video;
  const AudioSpec audio;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HRESULT created;
    // Each row gets a new writer, so a stream added or refused in one row cannot affect the next.
    Ref<IMFSinkWriter> writer = CreateWriter(TempPath("refuse.mp4"), &created);
    ASSERT_EQ(created, S_OK);
    Ref<IMFMediaType> output = row.kind == kVideo ? VideoOutputType(video) : AudioOutputType(audio);
    // The second argument is the stride: three bytes a pixel with no padding, 320 x 3 = 960 for
    // the base size.
    Ref<IMFMediaType> input = row.kind == kVideo ? VideoInputType(video, video.width * 3) : AudioInputType(audio);
    row.change(output.get(), input.get());
    // 99 is an index no first stream gets, so it shows below whether a refused AddStream wrote to
    // the out parameter.
    DWORD stream = 99;
    // Drops the lines traced so far, because ExpectOneTraceLine insists on exactly one.
    standin::testing::TakeTraceLines();
    const HRESULT added = writer->AddStream(output.get(), &stream);
    if (row.refuser == kAddStream) {
      EXPECT_LT(added, 0);
      EXPECT_EQ(stream, 99u);
      ExpectOneTraceLine("IMFSinkWriter::AddStream: ", row.cause);
      // No stream exists after this refusal, so there is nothing to give an input type to.
      continue;
    }
    // The output must pass here, otherwise the refusal below would come from a stream that was
    // never added.
    ASSERT_EQ(added, S_OK);
    EXPECT_LT(writer->SetInputMediaType(stream, input.get(), nullptr), 0);
    ExpectOneTraceLine("IMFSinkWriter::SetInputMediaType: ", row.cause);
    // The stream has no input type, so writing cannot begin.
    EXPECT_LT(writer->BeginWriting(), 0);
    ExpectOneTraceLine("IMFSinkWriter::BeginWriting: ", "stream 0 has no input type");
  }
}

// Under the Windows personality AddStream takes every well-formed output type; the input
// type is where the writer looks for an encoder, and answers MF_E_TOPO_CODEC_NOT_FOUND
// when Windows' encoders take no such output, MF_E_INVALIDMEDIATYPE when the input
// cannot be converted.
TEST_F(SinkWriterSetup, UnderWindowsTheEncodersAnswerAtTheInputType) {
  // Set before any writer is created, so each writer in the loop is made under the Windows rules.
  standin::testing::SetWriterPersonality(standin::WriterPersonality::kWindows);
  enum Kind { kVideo, kAudio };
  struct Row {
    const char* what;
    Kind kind;
    std::function<void(IMFMediaType* output, IMFMediaType* input)> change;
    HRESULT answer;     // of SetInputMediaType
    const char* cause;  // in its trace line, when it refuses
  };
  const auto onOutput = [](const GUID& key, UINT32 value) {
    return [=](IMFMediaType* output, IMFMediaType*) { output->SetUINT32(key, value); };
  };
  // Keeps the PCM side consistent for the new channel count, so that only the AAC settings can be
  // refused. Six channels of 16 bits give a block of 12 bytes and 48,000 x 12 = 576,000 bytes a
  // second.
  const auto channels = [](UINT32 count, UINT32 bytesPerSecond) {
    return [=](IMFMediaType* output, IMFMediaType* input) {
      output->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, count);
      output->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytesPerSecond);
      input->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, count);
      input->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, count * 2);
      input->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 48'000 * count * 2);
    };
  };
  // Changes size and rate on both types, and the stride with them: 4096 pixels need 12288 bytes a
  // row, and the base stride of 960 would no longer fit the frame.
  const auto frames = [](UINT32 w, UINT32 h, UINT32 rate) {
    return [=](IMFMediaType* output, IMFMediaType* input) {
      for (IMFMediaType* type : {output, input}) {
        type->SetUINT64(MF_MT_FRAME_SIZE, Pack(w, h));
        type->SetUINT64(MF_MT_FRAME_RATE, Pack(rate, 1));
      }
      input->SetUINT32(MF_MT_DEFAULT_STRIDE, w * 3);
    };
  };
  // Shared by the first two rows, whose byte rates are 256,000 / 8 = 32,000 and 320,000 / 8 =
  // 40,000, both above the largest listed.
  const char* const twoChannelRates = "takes 12000, 16000, 20000 or 24000 bytes a second with 2 channels";
  // The video rows sit on both sides of each limit. 4096x2304 is 256 x 144 = 36864 macroblocks,
  // exactly the most allowed, and 2320 lines add one more row of 256. 3840x2160 is 32400
  // macroblocks, within the frame limit, but 120 fps makes 3888000 a second; 4096x2160 is 34560,
  // and 60 fps gives exactly 2073600.
  const Row rows[] = {
      {"AAC at 256 kbps", kAudio, onOutput(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 32'000), MF_E_TOPO_CODEC_NOT_FOUND,
       twoChannelRates},
      {"AAC at 320 kbps", kAudio, onOutput(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 40'000), MF_E_TOPO_CODEC_NOT_FOUND,
       twoChannelRates},
      {"AAC at 22,050 Hz", kAudio, onOutput(MF_MT_AUDIO_SAMPLES_PER_SECOND, 22'050), MF_E_TOPO_CODEC_NOT_FOUND,
       "AAC sample rate 22050 Hz refused: Windows' AAC encoder takes 44100, 48000 Hz"},
      {"three channels", kAudio, channels(3, 16'000), MF_E_TOPO_CODEC_NOT_FOUND,
       "AAC with 3 channels refused: Windows' AAC encoder takes 1, 2 or 6 channels"},
      {"four channels", kAudio, channels(4, 16'000), MF_E_TOPO_CODEC_NOT_FOUND, "AAC with 4 channels refused"},
      {"five channels", kAudio, channels(5, 16'000), MF_E_TOPO_CODEC_NOT_FOUND, "AAC with 5 channels refused"},
      {"eight channels", kAudio, channels(8, 16'000), MF_E_TOPO_CODEC_NOT_FOUND, "AAC with 8 channels refused"},
      {"six channels at a stereo byte rate", kAudio, channels(6, 16'000), MF_E_TOPO_CODEC_NOT_FOUND,
       "AAC byte rate 16000 refused: Windows' AAC encoder takes 72000, 96000, 120000 or 144000 bytes a second with "
       "6 channels"},
      {"six channels at six times a stereo byte rate", kAudio, channels(6, 96'000), S_OK, nullptr},
      {"one channel at 44,100 Hz", kAudio,
       [&](IMFMediaType* output, IMFMediaType* input) {
         // The helper fills in the PCM byte rate for 48,000 Hz, which is 96,000 here. Once the
         // sample rate is lowered, the byte rate has to be set again to 44,100 x 2 = 88,200, so
         // these lines must follow this one.
         channels(1, 12'000)(output, input);
         for (IMFMediaType* type : {output, input}) type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 44'100);
         input->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 44'100 * 2);
       },
       S_OK, nullptr},
      {"video bitrate 0", kVideo, onOutput(MF_MT_AVG_BITRATE, 0), MF_E_TOPO_CODEC_NOT_FOUND,
       "H.264 bitrate 0 bit/s refused: Windows' H.264 encoder's MF_MT_AVG_BITRATE must be greater than zero"},
      {"video bitrate 1", kVideo, onOutput(MF_MT_AVG_BITRATE, 1), S_OK, nullptr},
      {"a frame past level 5.2", kVideo, frames(4096, 2320, 30), MF_E_TOPO_CODEC_NOT_FOUND,
       "H.264 frame 4096x2320 refused: that is 37120 macroblocks of 16x16, and the highest level Windows' H.264 "
       "encoder lists (5.2) holds at most 36864 (4096x2304)"},
      {"level 5.2's largest frame", kVideo, frames(4096, 2304, 30), S_OK, nullptr},
      {"more macroblocks a second than level 5.2", kVideo, frames(3840, 2160, 120), MF_E_TOPO_CODEC_NOT_FOUND,
       "H.264 frame 3840x2160 at 120/1 fps refused: that is 3888000 macroblocks a second, and the highest level "
       "Windows' H.264 encoder lists (5.2) holds at most 2073600"},
      {"level 5.2's macroblock rate", kVideo, frames(4096, 2160, 60), S_OK, nullptr},
      {"an input the writer cannot convert", kVideo,
       [](IMFMediaType*, IMFMediaType* input) { input->SetUINT64(MF_MT_FRAME_SIZE, Pack(640, 480)); },
       MF_E_INVALIDMEDIATYPE, "input frame 640x480 refused: the H.264 stream is 320x240"},
  };
  const VideoSpec video;
  const AudioSpec audio;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HRESULT created;
    Ref<IMFSinkWriter> writer = CreateWriter(TempPath("windows.mp4"), &created);
    ASSERT_EQ(created, S_OK);
    Ref<IMFMediaType> output = row.kind == kVideo ? VideoOutputType(video) : AudioOutputType(audio);
    Ref<IMFMediaType> input = row.kind == kVideo ? VideoInputType(video, video.width * 3) : AudioInputType(audio);
    row.change(output.get(), input.get());
    DWORD stream = 99;
    standin::testing::TakeTraceLines();
    // Must succeed even for the rows that no encoder takes. It must also trace nothing, since the
    // checks below count its lines together with those of SetInputMediaType.
    ASSERT_EQ(writer->AddStream(output.get(), &stream), S_OK);
    EXPECT_EQ(writer->SetInputMediaType(stream, input.get(), nullptr), row.answer);
    // A null cause marks an accepted row, which must leave the trace empty.
    if (row.cause)
      ExpectOneTraceLine("IMFSinkWriter::SetInputMediaType: ", row.cause);
    else
      EXPECT_TRUE(standin::testing::TakeTraceLines().empty());
  }
}

// Opens a writer with both a video and an audio stream for each row and finalizes it without
// writing a sample in between, so an empty recording must also close with S_OK.
TEST_F(SinkWriterSetup, AcceptsTheLimitsAndTheUsualFormats) {
  struct Row {
    VideoSpec video;
    AudioSpec audio;
  };
  // Fields left out keep the defaults of their struct. The rows pair extremes with common values:
  // the smallest even frame, a fractional rate of 30000/1001 with bitrate 0, and the widest side,
  // 16384, with the 8 channels that come after the refused 7.
  const Row rows[] = {
      {{.width = 2, .height = 2}, {.rate = 8'000, .channels = 1, .aacBytesPerSecond = 1'000}},
      {{.width = 1920, .height = 1080, .rateNumerator = 30'000, .rateDenominator = 1'001, .bitrate = 0},
       {.rate = 44'100, .channels = 2, .aacBytesPerSecond = 24'000}},
      {{.width = 640, .height = 480, .rateNumerator = 200, .profile = eAVEncH264VProfile_Base},
       {.rate = 96'000, .channels = 6, .aacBytesPerSecond = 40'000}},
      {{.width = 16384, .height = 16, .rateNumerator = 1, .profile = eAVEncH264VProfile_Main},
       {.rate = 48'000, .channels = 8, .aacBytesPerSecond = 40'000}},
  };
  for (const Row& row : rows) {
    // The width is enough to identify a row in a failure message, as no two rows share one.
    SCOPED_TRACE(row.video.width);
    OpenWriter open = BeginWriter(TempPath("accept.mp4"), &row.video, &row.audio);
    // Stops before Finalize would be called through a null pointer.
    ASSERT_TRUE(open.writer.get());
    EXPECT_EQ(open.writer->Finalize(), S_OK);
  }
}

// The frame sizes at the edges of libx264's sides and of H.264's highest level; the
// writer and wavelark-export both refuse by this check.
TEST(EncoderLimits, FrameSizesAtTheEdges) {
  struct Row {
    uint64_t width, height;
    bool accepted;
  };
  // The limit is 139264 macroblocks. 16384x2176 is 1024 x 136 and 8192x4352 is 512 x 272, both
  // exactly that; two more lines start another row of macroblocks and go over. 16386x2 and 2x16386
  // hold few macroblocks and fail on the side alone.
  const Row rows[] = {{2, 2, true},       {16384, 16, true},   {16384, 2176, true}, {16384, 2178, false},
                      {8192, 4352, true}, {8192, 4354, false}, {16386, 2, false},   {2, 16386, false},
                      {0, 2, false},      {3, 2, false},       {7680, 4320, true},  {8192, 8192, false}};
  // The rules are passed in explicitly, so the result does not depend on the personality that is
  // set.
  const standin::WriterRules& ffmpeg = standin::FfmpegWriterRules();
  // The check returns something that tests true when it refuses, hence the negation before
  // comparing with `accepted`.
  for (const Row& row : rows)
    EXPECT_EQ(!standin::FrameSizeRefusal(row.width, row.height, ffmpeg), row.accepted)
        << row.width << "x" << row.height;
  for (uint64_t rate : {7350u, 8000u, 44100u, 48000u, 96000u})
    EXPECT_FALSE(standin::AacSampleRateRefusal(rate, ffmpeg)) << rate;
  for (uint64_t rate : {0u, 22222u, 192000u}) EXPECT_TRUE(standin::AacSampleRateRefusal(rate, ffmpeg)) << rate;
  // Runs one past the largest accepted count, so the gap at 7 and both ends, 0 and 9, are covered.
  for (uint64_t channels = 0; channels <= 9; ++channels)
    EXPECT_EQ(!standin::AacChannelsRefusal(channels, ffmpeg), channels != 0 && channels != 7 && channels != 9)
        << channels;
}

// Walks one writer through its states: no stream, a stream without input type, ready, and writing.
// The steps build on each other, and a refused call must leave the state as it was, because the
// valid call that follows still has to succeed.
TEST_F(SinkWriterSetup, CallsOutOfOrderAreRefused) {
  HRESULT created;
  Ref<IMFSinkWriter> writer = CreateWriter(TempPath("order.mp4"), &created);
  ASSERT_EQ(created, S_OK);
  standin::testing::TakeTraceLines();
  EXPECT_EQ(writer->BeginWriting(), MF_E_SINK_NO_STREAMS);
  ExpectOneTraceLine("IMFSinkWriter::BeginWriting: ", "no stream was added");
  const VideoSpec video;
  // The type itself is valid, so only the stream number can be the reason: index 0 does not exist
  // until a stream is added.
  EXPECT_EQ(writer->SetInputMediaType(0, VideoInputType(video, video.width * 3).get(), nullptr),
            MF_E_INVALIDSTREAMNUMBER);
  ExpectOneTraceLine("IMFSinkWriter::SetInputMediaType: ", "no stream 0 (0 added)");
  DWORD stream = 0;
  ASSERT_EQ(writer->AddStream(VideoOutputType(video).get(), &stream), S_OK);
  EXPECT_EQ(stream, 0u);
  // The stream now exists but has no input type, so the answer differs from the one for a writer
  // without streams.
  EXPECT_EQ(writer->BeginWriting(), MF_E_INVALIDMEDIATYPE);
  // One zero-filled frame of three bytes a pixel, 320 x 240 x 3 = 230400 bytes. The cast makes the
  // product size_t from the first factor on.
  const std::vector<uint8_t> frame(size_t(video.width) * video.height * 3);
  // Stream and data are both good, but writing has not begun. Times are in units of 100 ns, so
  // 333,333 is about one frame at 30 fps.
  EXPECT_EQ(WriteBytes(writer.get(), stream, frame.data(), frame.size(), 0, 333'333), MF_E_INVALIDREQUEST);
  // The encoding parameters call with no type changes nothing.
  EXPECT_LT(writer->SetInputMediaType(stream, nullptr, nullptr), 0);
  ASSERT_EQ(writer->SetInputMediaType(stream, VideoInputType(video, video.width * 3).get(), nullptr), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  // Clears the lines left by the refusals above, which were checked by their HRESULT only.
  standin::testing::TakeTraceLines();
  EXPECT_EQ(writer->BeginWriting(), MF_E_INVALIDREQUEST);
  ExpectOneTraceLine("IMFSinkWriter::BeginWriting: ", "writing has begun already");
  EXPECT_EQ(writer->AddStream(VideoOutputType(video).get(), &stream), MF_E_INVALIDREQUEST);
  ExpectOneTraceLine("IMFSinkWriter::AddStream: ", "writing has begun");
  // The AddStream just refused must not have created a stream 1.
  EXPECT_EQ(WriteBytes(writer.get(), 1, frame.data(), frame.size(), 0, 333'333), MF_E_INVALIDSTREAMNUMBER);
  // Three bytes short is one pixel short, 230397 instead of 230400: a sample must hold the whole
  // frame.
  EXPECT_LT(WriteBytes(writer.get(), 0, frame.data(), frame.size() - 3, 0, 333'333), 0);
  // The first sample accepted may start later than time 0.
  EXPECT_EQ(WriteBytes(writer.get(), 0, frame.data(), frame.size(), 333'333, 333'333), S_OK);
  // The same start time a second time is refused too, so times within a stream must rise and may
  // not repeat.
  EXPECT_LT(WriteBytes(writer.get(), 0, frame.data(), frame.size(), 333'333, 333'333), 0) << "time went back";
  // One good sample is in the file, and none of the refused calls may keep it from being
  // completed.
  EXPECT_EQ(writer->Finalize(), S_OK);
}

}  // namespace
