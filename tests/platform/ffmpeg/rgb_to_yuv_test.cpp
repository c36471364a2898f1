// The writer's RGB to YUV 4:2:0 conversion: every path the processor runs gives the
// plain path's bytes, and the plain path gives the exact values of the matrix, rounded.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/linux/ffmpeg/rgb_to_yuv.h"
#include "platform/linux/ffmpeg/rgb_to_yuv_paths.h"

namespace {

using standin::RowPairPath;
using standin::YuvWeights;

struct Matrix {
  const char* name;
  bool bt709;
  double kr, kb;
};
constexpr Matrix kMatrices[] = {{"BT.709", true, 0.2126, 0.0722}, {"BT.601", false, 0.299, 0.114}};

struct Converted {
  std::vector<uint8_t> upperLuma, lowerLuma, cb, cr;
  bool operator==(const Converted&) const = default;
};

Converted ConvertPair(const RowPairPath& path, const YuvWeights& weights, const std::vector<uint8_t>& upper,
                      const std::vector<uint8_t>& lower, int width) {
  Converted out{std::vector<uint8_t>(size_t(width)), std::vector<uint8_t>(size_t(width)),
                std::vector<uint8_t>(size_t(width / 2)), std::vector<uint8_t>(size_t(width / 2))};
  path.convert(weights, upper.data(), lower.data(), 0, width, out.upperLuma.data(), out.lowerLuma.data(), out.cb.data(),
               out.cr.data());
  return out;
}

TEST(RgbToYuv, EveryPathGivesThePlainPathsBytes) {
  std::mt19937 random(7);
  // Every even width up to four steps and two wide rows: each width the sixteen-pixel step
  // leaves over, with the two pixels at either end that a vector step leaves to the plain
  // path, so every head, tail and overlap of the last step is covered.
  std::vector<int> widths;
  for (int width = 2; width <= 4 * 16 + 2; width += 2) widths.push_back(width);
  widths.insert(widths.end(), {322, 1920});
  for (const int width : widths) {
    SCOPED_TRACE(width);
    std::vector<uint8_t> upper(size_t(width) * 3), lower(size_t(width) * 3);
    for (int round = 0; round < 20; ++round) {
      for (uint8_t& byte : upper) byte = uint8_t(random());
      for (uint8_t& byte : lower) byte = uint8_t(random());
      if (round == 0) std::fill(upper.begin(), upper.end(), 255), std::fill(lower.begin(), lower.end(), 255);
      if (round == 1) std::fill(upper.begin(), upper.end(), 0), std::fill(lower.begin(), lower.end(), 0);
      for (const Matrix& matrix : kMatrices) {
        const YuvWeights& weights = standin::WeightsFor(matrix.bt709);
        const Converted plain = ConvertPair(standin::RunnableRowPairPaths().front(), weights, upper, lower, width);
        for (const RowPairPath& path : standin::RunnableRowPairPaths()) {
          SCOPED_TRACE(path.name);
          EXPECT_TRUE(ConvertPair(path, weights, upper, lower, width) == plain);
        }
      }
    }
  }
}

// Limited-range Y, Cb, Cr of R, G, B in 0..255 through the matrix, unrounded.
void Exact(const Matrix& m, double r, double g, double b, double* y, double* cb, double* cr) {
  const double luma = (m.kr * r + (1 - m.kr - m.kb) * g + m.kb * b) / 255;
  *y = 16 + 219 * luma;
  *cb = 128 + 224 * (b / 255 - luma) / (2 * (1 - m.kb));
  *cr = 128 + 224 * (r / 255 - luma) / (2 * (1 - m.kr));
}

TEST(RgbToYuv, ValuesAreTheMatrixsRoundedToTheNearestLevel) {
  std::mt19937 random(11);
  constexpr int kWidth = 64;
  // The weights are held to 2^-15 of a level: a value this close to a half may round either way.
  constexpr double kTie = 0.02;
  const auto expectRounded = [&](double exact, uint8_t got) {
    const double offHalf = std::abs(exact - std::floor(exact) - 0.5);
    if (offHalf > kTie)
      EXPECT_EQ(double(got), std::round(exact)) << "exact " << exact;
    else
      EXPECT_LE(std::abs(double(got) - exact), 0.5 + kTie) << "exact " << exact;
  };
  for (const Matrix& matrix : kMatrices) {
    SCOPED_TRACE(matrix.name);
    const YuvWeights& weights = standin::WeightsFor(matrix.bt709);
    std::vector<uint8_t> upper(kWidth * 3), lower(kWidth * 3);
    for (int round = 0; round < 2000; ++round) {
      for (uint8_t& byte : upper) byte = uint8_t(random());
      for (uint8_t& byte : lower) byte = uint8_t(random());
      const Converted out = ConvertPair(standin::RunnableRowPairPaths().front(), weights, upper, lower, kWidth);
      for (int x = 0; x < kWidth; ++x) {
        double y, cb, cr;
        Exact(matrix, upper[3 * x + 2], upper[3 * x + 1], upper[3 * x], &y, &cb, &cr);
        expectRounded(y, out.upperLuma[size_t(x)]);
        Exact(matrix, lower[3 * x + 2], lower[3 * x + 1], lower[3 * x], &y, &cb, &cr);
        expectRounded(y, out.lowerLuma[size_t(x)]);
      }
      for (int x = 0; x < kWidth; x += 2) {
        // The block's mean colour: the matrix is linear, so its chroma is the mean chroma.
        const auto mean = [&](int channel) {
          return (upper[3 * x + channel] + upper[3 * x + 3 + channel] + lower[3 * x + channel] +
                  lower[3 * x + 3 + channel]) /
                 4.0;
        };
        double y, cb, cr;
        Exact(matrix, mean(2), mean(1), mean(0), &y, &cb, &cr);
        expectRounded(cb, out.cb[size_t(x / 2)]);
        expectRounded(cr, out.cr[size_t(x / 2)]);
      }
    }
    // The extremes land on the range's ends: black 16/128/128, white 235/128/128.
    const std::vector<uint8_t> black(6, 0), white(6, 255);
    EXPECT_TRUE(ConvertPair(standin::RunnableRowPairPaths().front(), weights, black, black, 2) ==
                (Converted{{16, 16}, {16, 16}, {128}, {128}}));
    EXPECT_TRUE(ConvertPair(standin::RunnableRowPairPaths().front(), weights, white, white, 2) ==
                (Converted{{235, 235}, {235, 235}, {128}, {128}}));
  }
}

TEST(RgbToYuv, ConvertWalksRowsByTheStrideEitherWay) {
  constexpr int kWidth = 36, kHeight = 6;
  std::mt19937 random(3);
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 3);
  for (uint8_t& byte : picture) byte = uint8_t(random());
  std::unique_ptr<standin::RgbToYuv> converter;
  ASSERT_EQ(standin::RgbToYuv::Create(kWidth, kHeight, &converter), S_OK);
  const auto convert = [&](const uint8_t* top, ptrdiff_t stride) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    converter->Convert(top, stride, frame);
    std::vector<uint8_t> planes;
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? kHeight : kHeight / 2, bytes = plane == 0 ? kWidth : kWidth / 2;
      for (int row = 0; row < rows; ++row)
        planes.insert(planes.end(), frame->data[plane] + row * frame->linesize[plane],
                      frame->data[plane] + row * frame->linesize[plane] + bytes);
    }
    av_frame_free(&frame);
    return planes;
  };
  // The same picture stored bottom row first and walked upwards gives the same planes.
  std::vector<uint8_t> flipped(picture.size());
  const size_t rowBytes = size_t(kWidth) * 3;
  for (int row = 0; row < kHeight; ++row)
    std::copy_n(picture.begin() + ptrdiff_t(row * rowBytes), rowBytes,
                flipped.begin() + ptrdiff_t((kHeight - 1 - row) * rowBytes));
  EXPECT_EQ(convert(picture.data(), ptrdiff_t(rowBytes)),
            convert(flipped.data() + (kHeight - 1) * rowBytes, -ptrdiff_t(rowBytes)));
  // And the planes are the row pairs' own.
  const std::vector<uint8_t> planes = convert(picture.data(), ptrdiff_t(rowBytes));
  const std::vector<uint8_t> upper(picture.begin() + ptrdiff_t(2 * rowBytes),
                                   picture.begin() + ptrdiff_t(3 * rowBytes));
  const std::vector<uint8_t> lower(picture.begin() + ptrdiff_t(3 * rowBytes),
                                   picture.begin() + ptrdiff_t(4 * rowBytes));
  const Converted pair =
      ConvertPair(standin::RunnableRowPairPaths().front(), standin::WeightsFor(false), upper, lower, kWidth);
  EXPECT_TRUE(std::equal(pair.upperLuma.begin(), pair.upperLuma.end(), planes.begin() + 2 * kWidth));
  EXPECT_TRUE(std::equal(pair.cb.begin(), pair.cb.end(), planes.begin() + kWidth * kHeight + kWidth / 2));
}

TEST(RgbToYuv, OddSizesAreRefused) {
  std::unique_ptr<standin::RgbToYuv> converter;
  for (const auto& [width, height] : {std::pair{3, 2}, {2, 3}, {0, 2}, {2, -2}})
    EXPECT_EQ(standin::RgbToYuv::Create(width, height, &converter), E_INVALIDARG) << width << "x" << height;
}

}  // namespace
