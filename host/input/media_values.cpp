/*
 * Turns typed text into numbers: FFmpeg's parsers read sizes, rates and times, and sample rates
 * are read by hand. Each function writes its results only when it returns true, so a caller's
 * earlier values outlive a refusal.
 */
#include "host/input/media_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/parseutils.h>
}

bool ReadPictureSize(const std::string& text, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  // Size names are FFmpeg's, in lower case; a user writes 4K as readily as 4k.
  std::string lower = text;
  // tolower is undefined for a negative char, hence the cast for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || av_parse_video_size(&w, &h, lower.c_str()) < 0) return false;
  *width = w;
  *height = h;
  return true;
}

bool ReadFrameRate(const std::string& text, int32_t* num, int32_t* den) {
  AVRational rate{0, 1};
  if (text.empty() || av_parse_video_rate(&rate, text.c_str()) < 0) return false;
  // "29.97": 29.97 * 1.001 rounds to 30, and 30000/1001 is within 0.005 of it, so that is the
  // rate. "25.0" is already whole, and "12.5" is too far from 13000/1001; both stay as parsed.
  if (text.find('.') != std::string::npos) {
    const double fps = av_q2d(rate);
    const double whole = std::round(fps * 1.001);
    if (std::fabs(fps - std::round(fps)) > 0.005 && std::fabs(whole * 1000.0 / 1001.0 - fps) < 0.005 &&
        whole * 1000.0 <= INT32_MAX)
      rate = {static_cast<int>(whole) * 1000, 1001};
  }
  *num = rate.num;
  *den = rate.den;
  return true;
}

bool ReadTime(const std::string& text, int64_t* microseconds) {
  int64_t value = 0;
  if (text.empty() || text[0] == '-' || av_parse_time(&value, text.c_str(), 1) < 0 || value < 0) return false;
  *microseconds = value;
  return true;
}

bool ReadSampleRate(const std::string& text, int32_t* hertz) {
  const bool kilo = !text.empty() && (text.back() == 'k' || text.back() == 'K');
  const std::string number = kilo ? text.substr(0, text.size() - 1) : text;
  const size_t point = number.find('.');
  // Digits with at most one point, and that only before a k, so strtod meets no sign or exponent.
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
      number.find('.', point == std::string::npos ? 0 : point + 1) != std::string::npos ||
      (point != std::string::npos && !kilo) || number == ".")
    return false;
  const double value = std::strtod(number.c_str(), nullptr) * (kilo ? 1000.0 : 1.0);
  // "44.1k" gives 44100; "44.1005k" gives 44100.5 and is refused.
  if (value != std::floor(value) || value > INT32_MAX) return false;
  *hertz = static_cast<int32_t>(value);
  return true;
}
