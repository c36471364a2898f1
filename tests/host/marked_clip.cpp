/*
 * Renders the built-in source to raw picture and sound files, builds the ffmpeg arguments that
 * encode them into a clip, and reads the drawn number back from a decoded picture. The raw files
 * must be written first, because the argument builders take paths, size and rate from the
 * MarkedRaw that writing returns. Reading back relies on the same placement and glyph tables as
 * the drawing, so size and frame count must match the rendered ones. Separately, a finished clip
 * can be copied packet by packet, without re-encoding, to give its video a display matrix.
 */
#include "tests/host/marked_clip.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "host/input/builtin_source.h"
#include "host/input/digit_glyphs.h"
#include "host/input/ffmpeg_handles.h"
#include "host/input/frame_source.h"

MarkedRaw WriteMarkedRaw(const std::string& folder, int32_t width, int32_t height, int32_t rate, int32_t frames) {
  MarkedRaw raw{folder + "/marked.bgr", folder + "/marked.pcm", width, height, rate, frames};
  SourceOptions options;
  options.width = width;
  options.height = height;
  options.rate = rate;
  options.frameCount = frames;
  options.audioRate = 48000;
  options.audioChannels = 2;
  SourceTimeline timeline{};
  std::string error;
  SourceHandle* source = kBuiltinSource.open(options, &timeline, &error);
  std::ofstream video(raw.video, std::ios::binary);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int32_t i = 0; i < frames; ++i) {
    const uint8_t* frame = kBuiltinSource.getVideo(source, i);
    // The source hands out its bottom row first, so rows are written in reverse to put the top row
    // first in the file.
    for (int32_t y = height - 1; y >= 0; --y)
      video.write(reinterpret_cast<const char*>(frame + rowBytes * static_cast<size_t>(y)),
                  static_cast<std::streamsize>(rowBytes));
  }
  std::ofstream audio(raw.audio, std::ios::binary);
  // Asks for a tenth of a second at a time until the source has no more; each sample pair takes 4
  // bytes, two channels of 16 bits.
  for (int32_t start = 0;; start += 4800) {
    int32_t read = 0;
    const int16_t* samples = kBuiltinSource.getAudio(source, start, 4800, &read);
    if (samples == nullptr || read <= 0) break;
    audio.write(reinterpret_cast<const char*>(samples), static_cast<std::streamsize>(read) * 4);
  }
  kBuiltinSource.close(source);
  return raw;
}

std::vector<std::string> RawVideoInput(const MarkedRaw& raw) {
  return {"-f",       "rawvideo",
          "-pix_fmt", "bgr24",
          "-s",       std::to_string(raw.width) + "x" + std::to_string(raw.height),
          "-r",       std::to_string(raw.rate),
          "-i",       raw.video};
}

std::vector<std::string> RawAudioInput(const MarkedRaw& raw) {
  return {"-f", "s16le", "-ar", "48000", "-ac", "2", "-i", raw.audio};
}

std::vector<std::string> MarkedClipCommand(const MarkedRaw& raw, const std::vector<std::string>& encoding,
                                           const std::string& clip) {
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-y"};
  for (auto input : {RawVideoInput(raw), RawAudioInput(raw)}) args.insert(args.end(), input.begin(), input.end());
  // ffmpeg applies options to the next file named, so the encoding options must follow both inputs
  // and precede the clip.
  args.insert(args.end(), encoding.begin(), encoding.end());
  args.insert(args.end(), {"-sws_flags", "bicubic+accurate_rnd+full_chroma_int", clip});
  return args;
}

int32_t ReadBurntNumber(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, int32_t frameCount) {
  const NumberPlacement n = BuiltinNumberPlacement(width, height, frameCount);
  if (n.pixel == 0 || rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) return -1;
  auto bright = [&](int32_t x, int32_t y) {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return p[0] + p[1] + p[2] > 3 * 128;
  };
  // The plate is black with white digits, white with black ones during a flash.
  const bool flash = bright(n.left - n.pixel / 2 - 1, n.top - n.pixel / 2 - 1);
  int32_t value = 0;
  for (int32_t d = 0; d < n.digits; ++d) {
    // Every digit is compared cell by cell and the one with the fewest mismatches wins; a tie
    // keeps the lower digit.
    int best = -1, fewest = kGlyphWidth * kGlyphHeight;
    for (int digit = 0; digit < 10; ++digit) {
      int wrong = 0;
      for (int row = 0; row < kGlyphHeight; ++row)
        for (int column = 0; column < kGlyphWidth; ++column) {
          // Samples the middle of each glyph cell, away from edges blurred by encoding; digits
          // stand one blank column apart. With pixel 4, row 2 is read at top + 10.
          int32_t x = n.left + (d * (kGlyphWidth + 1) + column) * n.pixel + n.pixel / 2;
          int32_t y = n.top + row * n.pixel + n.pixel / 2;
          // Comparing with flash turns brightness into ink, whichever way round the plate is
          // coloured.
          wrong += (bright(x, y) != flash) != GlyphPixel(digit, column, row);
        }
      if (wrong < fewest) {
        fewest = wrong;
        best = digit;
      }
    }
    // A digit read from a picture the wrong way round misses far more than this.
    if (fewest > 2) return -1;
    // Digits run from the most significant, so 0, 4, 2 gives 0, 4, then 42.
    value = value * 10 + best;
  }
  return value;
}

bool RemuxWithDisplayMatrix(const std::string& from, const std::string& to, const DisplayMatrix& matrix,
                            std::string* error) {
  FormatHandle in;
  if (!OpenMediaFile(from, &in, error)) return false;
  AVFormatContext* out = nullptr;
  int result = avformat_alloc_output_context2(&out, nullptr, nullptr, to.c_str());
  if (result < 0) {
    *error = AvErrorText(result);
    return false;
  }
  // Frees the output on every return below; pb is still null until avio_open, which avio_closep
  // accepts.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owned(out, [](AVFormatContext* c) {
    avio_closep(&c->pb);
    avformat_free_context(c);
  });
  // Output streams are made in input order, so a packet's stream_index fits both files.
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(out, nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) < 0) {
      *error = "cannot copy stream " + std::to_string(i);
      return false;
    }
    // A tag from the source container may not suit the new one; zero lets the muxer choose.
    stream->codecpar->codec_tag = 0;
    stream->time_base = in->streams[i]->time_base;
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // Must be attached before the header is written. A matrix of 0, 1, -1, 0 is stored as 0,
    // 65536, 0, -65536, 0, 0, 0, 0, 1 << 30.
    auto* stored =
        reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (stored == nullptr) {
      *error = "cannot add the display matrix";
      return false;
    }
    // a, b and c, d are 16.16; the last of the nine is 2.30.
    const int32_t nine[9] = {
        matrix[0] * 65536, matrix[1] * 65536, 0, matrix[2] * 65536, matrix[3] * 65536, 0, 0, 0, 1 << 30};
    std::memcpy(stored, nine, sizeof nine);
  }
  if ((result = avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE)) < 0 ||
      (result = avformat_write_header(out, nullptr)) < 0) {
    *error = AvErrorText(result);
    return false;
  }
  PacketHandle packet(av_packet_alloc());
  while (av_read_frame(in.get(), packet.get()) >= 0) {
    // The muxer may change a stream's time base while writing the header, so the output's value is
    // read here, not assumed equal to the input's.
    av_packet_rescale_ts(packet.get(), in->streams[packet->stream_index]->time_base,
                         out->streams[packet->stream_index]->time_base);
    packet->pos = -1;
    // Takes over the packet's reference and leaves it blank, so the same packet serves the next
    // read without an unref.
    if ((result = av_interleaved_write_frame(out, packet.get())) < 0) {
      *error = AvErrorText(result);
      return false;
    }
  }
  // Flushes packets still queued for interleaving, so it has to run before owned closes the file.
  if ((result = av_write_trailer(out)) < 0) {
    *error = AvErrorText(result);
    return false;
  }
  return true;
}
