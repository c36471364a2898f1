#pragma once
// Decodes a media file the way a player would, for checks on what was really written.
#include <cstdint>
#include <string>
#include <vector>

struct DecodedMedia {
  bool ok = false;
  std::string error;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<double> frameTimes;            // seconds, presentation order
  std::vector<double> frameLuma;             // mean of the R, G, B bytes, 0..255
  std::vector<std::vector<uint8_t>> frames;  // RGB24 top row first, when asked for
  int32_t audioRate = 0;
  int32_t audioChannels = 0;
  double audioStart = 0.0;   // seconds, time of the first decoded sample
  std::vector<float> audio;  // first channel, -1..1
};

DecodedMedia DecodeMedia(const std::string& path, bool keepFrames = false);

// Times (seconds) at which runs of frames brighter than threshold begin.
std::vector<double> FlashStarts(const DecodedMedia& media, double threshold);

// Times (seconds) at which the beep begins: the first sample louder than threshold
// (0..1) after at least 200 ms of samples below it. For a 1 kHz beep of twice the
// threshold that sample lies 0.08 ms after the beep's start.
std::vector<double> BeepStarts(const DecodedMedia& media, double threshold);
