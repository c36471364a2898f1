// What the decoded pictures of the writer's files look like against what went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "platform/testing/media_control.h"
#include "platform/testing/writer_personality.h"
#include "tests/platform/media_foundation/media_test_support.h"

namespace {

using namespace media_test;

// Writes known pictures, decodes the finished file with ReadMp4 and compares planes, colour tags
// or encoded bytes with what went in. Tests that need only whole frames go through WriteFrames;
// those about strides, buffer lifetime and split buffers build the samples or the writer
// themselves. ToYuv and ToRgb are this file's own reference conversion, so the writer's colour
// arithmetic is checked against an independent one. A writer must be finalized before its file is
// read, and the personality or converter count must be set before the writer is made.
class SinkWriterPicture : public MediaTest {};

// One frame at 30 a second in units of 100 ns.
constexpr LONGLONG kStep30 = 333'333;

// The weights of red and blue in luma. Green's is what is left to 1, for example 1 - 0.2126 -
// 0.0722 = 0.7152 for BT.709.
struct Matrix {
  double kr, kb;
};
constexpr Matrix kBt709{0.2126, 0.0722};
constexpr Matrix kBt601{0.299, 0.114};

// Limited-range Y, Cb, Cr of one B, G, R pixel through `m`.
void ToYuv(const Matrix& m, const uint8_t* bgr, double* y, double* cb, double* cr) {
  // The bytes lie in the order blue, green, red, so red is at index 2.
  const double r = bgr[2] / 255.0, g = bgr[1] / 255.0, b = bgr[0] / 255.0;
  // Pure red through BT.709 has luma 0.2126, which gives Y = 16 + 219 * 0.2126 = 62.6, Cb = 102.3
  // and Cr = 240. The results are not rounded, so a comparison with decoded bytes includes the
  // writer's rounding.
  const double luma = m.kr * r + (1 - m.kr - m.kb) * g + m.kb * b;
  *y = 16 + 219 * luma;
  *cb = 128 + 224 * (b - luma) / (2 * (1 - m.kb));
  *cr = 128 + 224 * (r - luma) / (2 * (1 - m.kr));
}

// The inverse of ToYuv, with red first in `rgb` although the input pixels have blue first. Nothing
// is clamped: coding error can put a value slightly below 0 or above 255, and the callers'
// tolerance covers that.
void ToRgb(const Matrix& m, double y, double cb, double cr, double rgb[3]) {
  const double luma = (y - 16) / 219, pb = (cb - 128) / 224, pr = (cr - 128) / 224;
  const double r = luma + 2 * (1 - m.kr) * pr;
  const double b = luma + 2 * (1 - m.kb) * pb;
  // Green has no chroma plane of its own; it is what remains of luma once red and blue are known,
  // divided by green's weight.
  const double g = (luma - m.kr * r - m.kb * b) / (1 - m.kr - m.kb);
  rgb[0] = r * 255;
  rgb[1] = g * 255;
  rgb[2] = b * 255;
}

// Writes a video-only file and returns its path. It uses EXPECT because gtest's ASSERT macros
// cannot return from a function with a result, so after a failed write the caller still goes on to
// read the file.
std::string WriteFrames(const std::string& name, const VideoSpec& video,
                        const std::vector<std::vector<uint8_t>>& frames) {
  const std::string path = TempPath(name);
  OpenWriter open = BeginWriter(path, &video, nullptr);
  for (size_t k = 0; k < frames.size(); ++k)
    EXPECT_EQ(
        WriteBytes(open.writer.get(), open.video, frames[k].data(), frames[k].size(), LONGLONG(k) * kStep30, kStep30),
        S_OK);
  EXPECT_EQ(open.writer->Finalize(), S_OK);
  return path;
}

// Tag and conversion must agree. Pure green has Y = 172.6 in BT.709 but 144.6 in BT.601, so a
// picture converted with one matrix and tagged with the other misses the tolerance of 4.
TEST_F(SinkWriterPicture, PureColoursComeBackThroughTheTaggedMatrix) {
  struct Case {
    int width, height;
    Matrix matrix;
    int tag;  // AVColorSpace
  };
  // The expected matrix goes with the picture size: BT.709 at 1280x720, BT.601 at 640x480, whose
  // coefficients FFmpeg names SMPTE170M.
  const Case cases[] = {{1280, 720, kBt709, AVCOL_SPC_BT709}, {640, 480, kBt601, AVCOL_SPC_SMPTE170M}};
  struct Colour {
    const char* name;
    uint8_t b, g, r;
  };
  const Colour colours[] = {{"red", 0, 0, 255}, {"green", 0, 255, 0}, {"blue", 255, 0, 0}, {"grey", 128, 128, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const VideoSpec video{.width = c.width, .height = c.height, .bitrate = 2'000'000};
    std::vector<std::vector<uint8_t>> frames;
    for (const Colour& colour : colours)
      for (int repeat = 0; repeat < 3; ++repeat)
        frames.push_back(SolidFrame(c.width, c.height, colour.b, colour.g, colour.r));
    const ReadBack file = ReadMp4(WriteFrames("colours.mp4", video, frames), true);
    EXPECT_EQ(file.containerMatrix, c.tag);
    EXPECT_EQ(file.containerRange, AVCOL_RANGE_MPEG);
    EXPECT_EQ(file.bitstreamMatrix, c.tag);
    ASSERT_EQ(file.pictures.size(), frames.size());
    for (size_t i = 0; i < std::size(colours); ++i) {
      SCOPED_TRACE(colours[i].name);
      // Three frames were written per colour and this takes the middle one, away from the change
      // of colour on either side: blue, `i` = 2, is picture 7.
      const DecodedPicture& picture = file.pictures[i * 3 + 1];
      const size_t centre = size_t(c.height / 2) * size_t(c.width) + size_t(c.width / 2);
      // Chroma planes have half the width and half the height. At 640x480 the luma centre is 240 *
      // 640 + 320 = 153,920 and the chroma centre 120 * 320 + 160 = 38,560; the planes have no
      // padding between rows.
      const size_t chromaCentre = size_t(c.height / 4) * size_t(c.width / 2) + size_t(c.width / 4);
      double rgb[3];
      ToRgb(c.matrix, picture.y[centre], picture.u[chromaCentre], picture.v[chromaCentre], rgb);
      EXPECT_NEAR(rgb[0], colours[i].r, 4.0);
      EXPECT_NEAR(rgb[1], colours[i].g, 4.0);
      EXPECT_NEAR(rgb[2], colours[i].b, 4.0);
    }
  }
}

TEST_F(SinkWriterPicture, MovingPatternAt1080pAnd8MbitsKeeps35Decibels) {
  constexpr int kWidth = 1920, kHeight = 1080, kFrames = 20;
  const VideoSpec video{.width = kWidth, .height = kHeight, .bitrate = 8'000'000};
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < kFrames; ++k) frames.push_back(MovingPattern(kWidth, kHeight, k));
  const ReadBack file = ReadMp4(WriteFrames("psnr.mp4", video, frames), true);
  ASSERT_EQ(file.pictures.size(), size_t(kFrames));
  // One sum over all frames and all three planes. A frame adds 2,073,600 luma samples and twice
  // 518,400 chroma samples, so luma makes up two thirds of the result.
  double squaredError = 0;
  size_t samples = 0;
  for (int k = 0; k < kFrames; ++k) {
    const DecodedPicture& picture = file.pictures[size_t(k)];
    const std::vector<uint8_t>& input = frames[size_t(k)];
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        double luma, cb, cr;
        ToYuv(kBt709, &input[(size_t(y) * kWidth + size_t(x)) * 3], &luma, &cb, &cr);
        const double error = luma - picture.y[size_t(y) * kWidth + size_t(x)];
        squaredError += error * error;
        ++samples;
      }
    // Chroma against the mean of each 2×2 block's chroma.
    for (int y = 0; y < kHeight / 2; ++y)
      for (int x = 0; x < kWidth / 2; ++x) {
        double cbSum = 0, crSum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            double luma, cb, cr;
            // Chroma is stored once for four pixels, so the reference is the average of the four
            // input pixels' chroma; comparing with a single pixel would count the subsampling
            // itself as coding error.
            ToYuv(kBt709, &input[(size_t(2 * y + dy) * kWidth + size_t(2 * x + dx)) * 3], &luma, &cb, &cr);
            cbSum += cb;
            crSum += cr;
          }
        const size_t at = size_t(y) * (kWidth / 2) + size_t(x);
        const double cbError = cbSum / 4 - picture.u[at], crError = crSum / 4 - picture.v[at];
        squaredError += cbError * cbError + crError * crError;
        // One Cb and one Cr sample for each block.
        samples += 2;
      }
  }
  // 35 dB at a peak of 255 allows a mean squared error of about 20.6, or some 4.5 levels. An error
  // of zero gives infinity, which passes.
  const double psnr = 10 * std::log10(255.0 * 255.0 / (squaredError / double(samples)));
  EXPECT_GE(psnr, 35.0);
}

// A negative stride is bottom row first; without one, each personality reads rows as
// its platform does.
TEST_F(SinkWriterPicture, StrideSaysTheRowOrder) {
  constexpr int kWidth = 64, kHeight = 64;
  // In memory: first half of the rows white, second half black.
  std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 3, 0);
  // Half of the 12,288 bytes is 6144, exactly 32 rows of 192, so the edge falls between two rows.
  std::fill(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() / 2), uint8_t{255});
  using standin::WriterPersonality;
  struct Row {
    WriterPersonality personality;
    int32_t stride;
    bool topRowFirst;
  };
  const Row rows[] = {
      {WriterPersonality::kFfmpeg, kWidth * 3, true},    {WriterPersonality::kFfmpeg, -kWidth * 3, false},
      {WriterPersonality::kFfmpeg, kNoStride, true},     {WriterPersonality::kWindows, kWidth * 3, true},
      {WriterPersonality::kWindows, -kWidth * 3, false}, {WriterPersonality::kWindows, kNoStride, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.personality == WriterPersonality::kWindows ? "Windows" : "FFmpeg")
                                      << " stride " << row.stride);
    standin::testing::SetWriterPersonality(row.personality);
    const std::string path = TempPath("stride.mp4");
    const VideoSpec video{.width = kWidth, .height = kHeight};
    {
      // The inner block releases the writer before the file is read and before the next round
      // makes another one for the same path.
      Ref<IMFSinkWriter> writer;
      const std::u16string url(path.begin(), path.end());
      ASSERT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, writer.Out()),
                S_OK);
      DWORD stream = 0;
      ASSERT_EQ(writer->AddStream(VideoOutputType(video).get(), &stream), S_OK);
      ASSERT_EQ(writer->SetInputMediaType(stream, VideoInputType(video, row.stride).get(), nullptr), S_OK);
      ASSERT_EQ(writer->BeginWriting(), S_OK);
      ASSERT_EQ(WriteBytes(writer.get(), stream, bytes.data(), bytes.size(), 0, kStep30), S_OK);
      ASSERT_EQ(writer->Finalize(), S_OK);
    }
    const ReadBack file = ReadMp4(path, true);
    ASSERT_EQ(file.pictures.size(), 1u);
    // Row 4 and, below, row 60, both at column 8: well away from the edge between rows 31 and 32,
    // where coding may blur white into black.
    const uint8_t top = file.pictures[0].y[size_t(kWidth) * 4 + 8];
    const uint8_t bottom = file.pictures[0].y[size_t(kWidth) * (kHeight - 4) + 8];
    EXPECT_EQ(top > bottom, row.topRowFirst) << int(top) << " " << int(bottom);
  }
}

// As on the platform, the writer holds the caller's buffer (not a copy of it) until it
// has read the picture: the caller may drop its references at once, and the buffer it
// gets next is another one; writing into a buffer after handing it over is the
// caller's fault, which the platform does not guard against either.
TEST_F(SinkWriterPicture, WriteSampleHoldsTheCallersBufferUntilThePictureIsRead) {
  constexpr int kWidth = 64, kHeight = 64;
  const std::string path = TempPath("held.mp4");
  const VideoSpec video{.width = kWidth, .height = kHeight};
  const auto red = SolidFrame(kWidth, kHeight, 0, 0, 255);
  {
    OpenWriter open = BeginWriter(path, &video, nullptr);
    BYTE* handedOver = nullptr;
    {
      // This block ends the caller's own references to buffer and sample right after WriteSample,
      // so from then on only the writer can keep the picture alive.
      Ref<IMFMediaBuffer> buffer;
      Ref<IMFSample> sample;
      ASSERT_EQ(MFCreateMemoryBuffer(DWORD(red.size()), buffer.Out()), S_OK);
      ASSERT_EQ(buffer->Lock(&handedOver, nullptr, nullptr), S_OK);
      std::copy(red.begin(), red.end(), handedOver);
      buffer->Unlock();
      // A new memory buffer has a current length of 0; without this call the sample would carry no
      // bytes.
      buffer->SetCurrentLength(DWORD(red.size()));
      ASSERT_EQ(MFCreateSample(sample.Out()), S_OK);
      sample->AddBuffer(buffer.get());
      sample->SetSampleTime(0);
      ASSERT_EQ(open.writer->WriteSample(open.video, sample.get()), S_OK);
    }
    // A buffer of the same size made now must not be the one the writer still holds.
    Ref<IMFMediaBuffer> next;
    BYTE* nextBytes = nullptr;
    // The same size as before, because a released buffer may be handed out again for a request of
    // its size.
    ASSERT_EQ(MFCreateMemoryBuffer(DWORD(red.size()), next.Out()), S_OK);
    ASSERT_EQ(next->Lock(&nextBytes, nullptr, nullptr), S_OK);
    // White, so that if this were the memory the writer still reads, the red picture would come
    // out white.
    std::fill(nextBytes, nextBytes + red.size(), uint8_t{255});
    next->Unlock();
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, true);
  ASSERT_EQ(file.pictures.size(), 1u);
  double rgb[3];
  const size_t centre = size_t(kHeight / 2) * kWidth + kWidth / 2;
  const size_t chromaCentre = size_t(kHeight / 4) * (kWidth / 2) + kWidth / 4;
  // At 64 rows the expected matrix is BT.601, as for the 640x480 case above.
  ToRgb(kBt601, file.pictures[0].y[centre], file.pictures[0].u[chromaCentre], file.pictures[0].v[chromaCentre], rgb);
  EXPECT_NEAR(rgb[0], 255, 4.0);
  // This is the check that tells red from white, since both have red at 255 and only white has
  // green there too.
  EXPECT_NEAR(rgb[1], 0, 4.0);
}

// A picture may come in several buffers of one sample: the writer reads them in order
// as one picture, the same as the picture in a single buffer.
TEST_F(SinkWriterPicture, APictureInSeveralBuffersIsThePictureInOne) {
  constexpr int kWidth = 64, kHeight = 48;
  const VideoSpec video{.width = kWidth, .height = kHeight, .bitrate = 0};
  const auto picture = MovingPattern(kWidth, kHeight, 7);
  // `cuts` holds byte offsets, and each neighbouring pair becomes one buffer. A picture has 64 *
  // 48 * 3 = 9216 bytes, so {0, 1000, 1193, 9216} makes buffers of 1000, 193 and 8023 bytes.
  // Offset 1000 is byte 40 of row 5, the second byte of a pixel.
  const auto write = [&](const std::string& path, const std::vector<size_t>& cuts) {
    OpenWriter open = BeginWriter(path, &video, nullptr);
    Ref<IMFSample> sample;
    ASSERT_EQ(MFCreateSample(sample.Out()), S_OK);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const auto length = DWORD(cuts[k + 1] - cuts[k]);
      Ref<IMFMediaBuffer> buffer;
      BYTE* bytes = nullptr;
      ASSERT_EQ(MFCreateMemoryBuffer(length, buffer.Out()), S_OK);
      ASSERT_EQ(buffer->Lock(&bytes, nullptr, nullptr), S_OK);
      std::copy(picture.begin() + std::ptrdiff_t(cuts[k]), picture.begin() + std::ptrdiff_t(cuts[k + 1]), bytes);
      buffer->Unlock();
      buffer->SetCurrentLength(length);
      ASSERT_EQ(sample->AddBuffer(buffer.get()), S_OK);
    }
    sample->SetSampleTime(0);
    ASSERT_EQ(open.writer->WriteSample(open.video, sample.get()), S_OK);
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  };
  const std::string whole = TempPath("one-buffer.mp4");
  const std::string parts = TempPath("three-buffers.mp4");
  write(whole, {0, picture.size()});
  // Cuts inside a row and inside a pixel.
  write(parts, {0, 1000, 1000 + 3 * kWidth + 1, picture.size()});
  const ReadBack one = ReadMp4(whole, true);
  const ReadBack three = ReadMp4(parts, true);
  ASSERT_EQ(one.pictures.size(), 1u);
  ASSERT_EQ(three.pictures.size(), 1u);
  // Compared without tolerance: the same input encoded with the same settings must decode to the
  // same samples, so a single misplaced byte at a cut can show.
  EXPECT_EQ(three.pictures[0].y, one.pictures[0].y);
  EXPECT_EQ(three.pictures[0].u, one.pictures[0].u);
  EXPECT_EQ(three.pictures[0].v, one.pictures[0].v);
}

// Several converters at once must hand the encoder what one converter hands it: the
// same pictures, in the same order, at the same times. Judged at the encoder's input,
// since that is what the converters make: libx264's own bytes for the same pictures
// may differ from one encode to the next on its AVX-512 paths.
TEST_F(SinkWriterPicture, ConvertingOnSeveralThreadsGivesThePicturesOfOne) {
  // Rows that end in a part of the vector conversion's step of 16 pixels (322 = 20 x 16 + 2),
  // and a large picture.
  for (const VideoSpec& video :
       {VideoSpec{.width = 322, .height = 182, .bitrate = 0}, VideoSpec{.width = 1280, .height = 720, .bitrate = 0}}) {
    SCOPED_TRACE(video.width);
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < 24; ++k) frames.push_back(MovingPattern(video.width, video.height, k));
    const auto encoderPictures = [&](int converters, const std::string& name) {
      standin::testing::SetConverterThreads(converters);
      standin::testing::KeepEncoderPictures(true);
      WriteFrames(name, video, frames);
      return standin::testing::TakeEncoderPictures();
    };
    const auto one = encoderPictures(1, "one.mp4");
    const auto three = encoderPictures(3, "three.mp4");
    ASSERT_EQ(one.size(), frames.size());
    ASSERT_EQ(three.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(one[k].time, LONGLONG(k) * kStep30) << k;
      EXPECT_EQ(three[k].time, one[k].time) << k;
      EXPECT_EQ(three[k].digest, one[k].digest) << "picture " << k;
    }
  }
}

// Only a picture that is byte for byte the half blend of its two neighbours is made again
// from their YUV: one byte off it, and between them it is converted as it is alone.
TEST_F(SinkWriterPicture, APictureOneByteOffAHalfBlendIsConvertedAsGiven) {
  const VideoSpec video{.width = 64, .height = 48, .bitrate = 0};
  const std::vector<uint8_t> first = MovingPattern(video.width, video.height, 0);
  const std::vector<uint8_t> last = MovingPattern(video.width, video.height, 9);
  std::vector<uint8_t> off(first.size());
  for (size_t k = 0; k < off.size(); ++k) off[k] = uint8_t((first[k] + last[k]) >> 1);
  off[off.size() / 2] ^= 1;
  const auto encoderPictures = [&](const std::vector<std::vector<uint8_t>>& frames) {
    standin::testing::KeepEncoderPictures(true);
    WriteFrames("off.mp4", video, frames);
    return standin::testing::TakeEncoderPictures();
  };
  const auto between = encoderPictures({first, off, last}), alone = encoderPictures({off});
  ASSERT_EQ(between.size(), 3u);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(between[1].samples, alone[0].samples);
}

TEST_F(SinkWriterPicture, ProfileFollowsTheOutputType) {
  for (const UINT32 profile : {eAVEncH264VProfile_Base, eAVEncH264VProfile_Main, eAVEncH264VProfile_High}) {
    SCOPED_TRACE(profile);
    const VideoSpec video{.width = 160, .height = 120, .profile = profile};
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < 5; ++k) frames.push_back(MovingPattern(160, 120, k));
    // The eAVEncH264VProfile values are the profile numbers of the H.264 stream itself (66, 77 and
    // 100), so they can be compared directly. No decoded pictures are needed here, hence `false`.
    EXPECT_EQ(ReadMp4(WriteFrames("profile.mp4", video, frames), false).profile, int(profile));
  }
}

}  // namespace
