#pragma once
// What the FFmpeg side is told to encode, in its own terms: the front reads these from
// the caller's media types and the personality, the encoders and pipelines trust them.
#include "standin/win32_types.h"

namespace standin {

// H.264 profile_idc values (ITU-T H.264 Annex A), the numbers the front's profiles carry.
inline constexpr UINT32 kH264Baseline = 66;
inline constexpr UINT32 kH264Main = 77;
inline constexpr UINT32 kH264High = 100;

struct VideoStreamFormat {
  int width;          // pixels, even
  int height;         // pixels, even
  int rateNumerator;  // frames per rateDenominator seconds, both above 0
  int rateDenominator;
  UINT32 bitrate;  // bits per second; 0: the encoder's default quality
  UINT32 profile;  // kH264Baseline, kH264Main or kH264High
  // How the encoder spends the bitrate: an average over the whole stream either way, with
  // no buffer bound; held close to it as the stream goes, or left to the encoder's own
  // tolerance.
  bool averageHeldClose;
  // A cap on the average: the bitrate over any stretch stays within maxBitrate (bits per
  // second) and a buffer of bufferBits. 0: no cap.
  UINT32 maxBitrate;
  UINT32 bufferBits;
  bool bFrames;  // false: none
  bool cabac;    // false: CAVLC
  // A picture whose RGB is the half blend of the pictures before and after it is
  // encoded as the mean of their YUV (platform/linux/ffmpeg/half_blend.h).
  bool averageHalfBlends;
};

struct AudioStreamFormat {
  int sampleRate;  // Hz
  int channels;
  UINT32 bytesPerSecond;  // of AAC
};

// How input samples lay out the picture: rows of width × 3 bytes (B, G, R per pixel).
struct VideoInputLayout {
  bool bottomRowFirst;  // a negative default stride
};

}  // namespace standin
