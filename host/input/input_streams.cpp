/*
 * Opens a media file and turns each of its streams into one line of text: index, kind, codec, then
 * picture or sound facts.
 */
#include "host/input/input_streams.h"

#include <cstdio>

#include "host/input/ffmpeg_handles.h"

namespace {

std::string Describe(const AVStream& stream) {
  const AVCodecParameters& p = *stream.codecpar;
  const char* kind = av_get_media_type_string(p.codec_type);
  std::string line =
      std::to_string(stream.index) + " " + (kind != nullptr ? kind : "data") + " " + avcodec_get_name(p.codec_id);
  if (const char* profile = avcodec_profile_name(p.codec_id, p.profile)) line += std::string(" (") + profile + ")";
  char text[96];
  if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
    // An average rate of 0 means it is unknown, so the stream's base rate stands in.
    const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    // Five significant digits show 24000/1001 as 23.976; a zero denominator prints 0 instead of
    // being divided by.
    std::snprintf(text, sizeof text, " %dx%d, %.5g fps", p.width, p.height, rate.den > 0 ? av_q2d(rate) : 0.0);
    line += text;
  } else if (p.codec_type == AVMEDIA_TYPE_AUDIO) {
    std::snprintf(text, sizeof text, " %d Hz, %d channel%s", p.sample_rate, p.ch_layout.nb_channels,
                  p.ch_layout.nb_channels == 1 ? "" : "s");
    line += text;
  }
  return line;
}

}  // namespace

bool DescribeInputStreams(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  FormatHandle format;
  if (!OpenMediaFile(path, &format, error)) return false;
  // Lines are appended after what the caller already holds, and a failed open adds none.
  for (unsigned i = 0; i < format->nb_streams; ++i) lines->push_back(Describe(*format->streams[i]));
  return true;
}
