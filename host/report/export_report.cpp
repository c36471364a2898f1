/*
 * Reads a finished media file back through FFmpeg and lays out what it holds as labelled lines.
 * ReadExportReport fills an ExportReport from the container and its best video and audio streams,
 * and FormatExportReport turns that record into text without touching the file again. A missing
 * stream is no error: its fields keep their defaults and its line says "none". Given a size aim,
 * the text also compares the reached size with the one asked for.
 */
#include "host/report/export_report.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "host/input/ffmpeg_handles.h"

namespace {

// Binary megabytes: aim->megabytes must be in the same unit for the comparison below to hold.
constexpr double kMegabyte = 1048576.0;

void ReadStream(const AVStream& stream, StreamReport* report) {
  const AVCodecParameters& p = *stream.codecpar;
  report->present = true;
  report->codec = avcodec_get_name(p.codec_id);
  // FFmpeg gives null for a profile it has no name for; the empty string then makes Codec leave
  // out the parentheses.
  const char* profile = avcodec_profile_name(p.codec_id, p.profile);
  report->profile = profile != nullptr ? profile : "";
  report->bitrate = p.bit_rate;
}

std::string Kilobits(int64_t bitsPerSecond) {
  char text[32];
  // Bitrates count in decimal thousands, unlike file sizes: 192000 becomes "192 kbit/s".
  std::snprintf(text, sizeof text, "%.0f kbit/s", static_cast<double>(bitsPerSecond) / 1000.0);
  return text;
}

std::string Line(const char* label, const std::string& value) {
  std::string padded(label);
  // Pads short labels so that the values line up; a longer label is kept whole, as resize would
  // cut it.
  if (padded.size() < 14) padded.resize(14, ' ');
  return "  " + padded + " " + value + "\n";
}

std::string Codec(const StreamReport& stream) {
  if (!stream.present) return "none";
  return stream.profile.empty() ? stream.codec : stream.codec + " (" + stream.profile + ")";
}

}  // namespace

bool ReadExportReport(const std::string& path, ExportReport* report, std::string* error) {
  *report = {};
  AVFormatContext* raw = nullptr;
  int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (result < 0) {
    *error = path + ": " + AvErrorText(result);
    return false;
  }
  // A failed open has already freed the context, so ownership starts only here and covers each
  // later return.
  FormatHandle format(raw);
  result = avformat_find_stream_info(raw, nullptr);
  if (result < 0) {
    *error = path + ": " + AvErrorText(result);
    return false;
  }
  // A negative index means that there is no such stream.
  int videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audioIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (videoIndex >= 0) {
    const AVStream& s = *raw->streams[videoIndex];
    ReadStream(s, &report->video);
    report->width = s.codecpar->width;
    report->height = s.codecpar->height;
    // The average rate has a zero numerator when FFmpeg could not work it out; the stream's base
    // rate then stands in.
    AVRational rate = s.avg_frame_rate.num > 0 ? s.avg_frame_rate : s.r_frame_rate;
    report->rateNumerator = rate.num;
    report->rateDenominator = rate.den;
    report->frameCount = s.nb_frames;
  }
  if (audioIndex >= 0) {
    const AVStream& s = *raw->streams[audioIndex];
    ReadStream(s, &report->audio);
    report->audioRate = s.codecpar->sample_rate;
    report->audioChannels = s.codecpar->ch_layout.nb_channels;
  }
  // The container's duration counts in units of AV_TIME_BASE, a millionth of a second: 12500000 is
  // 12.5 s. An unknown one leaves the default.
  if (raw->duration != AV_NOPTS_VALUE) report->durationSeconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) report->fileBytes = info.st_size;
  return true;
}

std::string FormatExportReport(const std::string& path, const ExportReport& r, const TargetSizeAim* aim) {
  char text[160];
  std::string out = path + "\n";
  out += Line("video", Codec(r.video));
  if (r.video.present) {
    std::snprintf(text, sizeof text, "%dx%d", r.width, r.height);
    out += Line("size", text);
    // 30000/1001 prints as 29.970 fps; a zero denominator gives 0 in place of a division by zero.
    double fps = r.rateDenominator > 0 ? static_cast<double>(r.rateNumerator) / r.rateDenominator : 0.0;
    std::snprintf(text, sizeof text, "%.3f fps", fps);
    out += Line("frame rate", text);
    out += Line("frames", std::to_string(r.frameCount));
    out += Line("video bitrate", Kilobits(r.video.bitrate));
  }
  out += Line("audio", Codec(r.audio));
  if (r.audio.present) {
    std::snprintf(text, sizeof text, "%d Hz, %d channel%s", r.audioRate, r.audioChannels,
                  r.audioChannels == 1 ? "" : "s");
    out += Line("sound", text);
    out += Line("audio bitrate", Kilobits(r.audio.bitrate));
  }
  std::snprintf(text, sizeof text, "%.3f s", r.durationSeconds);
  out += Line("duration", text);
  std::snprintf(text, sizeof text, "%lld bytes (%.2f MB, each MB 1,048,576 bytes)", static_cast<long long>(r.fileBytes),
                static_cast<double>(r.fileBytes) / kMegabyte);
  out += Line("file size", text);
  if (aim != nullptr && aim->stopped) {
    std::snprintf(text, sizeof text, "%.2f MB asked for the whole timeline; the export was stopped before its end",
                  aim->megabytes);
    out += Line("target size", text);
  } else if (aim != nullptr) {
    const double reached = static_cast<double>(r.fileBytes) / kMegabyte;
    // A signed share of the size asked, which must not be zero: 47 MB for 50 asked is -0.06, shown
    // as -6.0%.
    const double off = (reached - aim->megabytes) / aim->megabytes;
    std::snprintf(text, sizeof text, "%.2f MB asked, %.2f MB reached, %+.1f%%", aim->megabytes, reached, off * 100.0);
    out += Line("target size", text);
    // The warning needs both a miss beyond the tolerance, in either direction, and a known reason
    // to print.
    if (std::fabs(off) > kTargetSizeTolerance && !aim->bentBecause.empty()) {
      std::snprintf(text, sizeof text, "the file is %.0f%% %s than asked: ", std::fabs(off) * 100.0,
                    off > 0 ? "larger" : "smaller");
      out += Line("warning", text + aim->bentBecause);
    }
  }
  return out;
}
