#pragma once
// Owning handles for the FFmpeg objects the host keeps, each freed by its own function.
#include <memory>
#include <set>
#include <string>

#include "host/input/timestamp_segments.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Also frees the reader and closes the file under a context that OpenMediaFile made.
struct FormatCloser {
  void operator()(AVFormatContext* c) const;
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResamplerFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

using FormatHandle = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecHandle = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFreer>;
using ScalerHandle = std::unique_ptr<SwsContext, ScalerFreer>;
using ResamplerHandle = std::unique_ptr<SwrContext, ResamplerFreer>;

inline std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Opens the local file at path and reads its stream information. The path is never
// handed to FFmpeg as a URL: the file is opened here and read through a reader of our
// own, and the demuxer may open nothing else (no playlists, references or protocols).
// On failure returns false with a one-line reason naming the file in error. With only
// a type, the streams known to be of another are discarded: never probed nor read.
bool OpenMediaFile(const std::string& path, FormatHandle* format, std::string* error,
                   AVMediaType only = AVMEDIA_TYPE_UNKNOWN);

// Opens path (as OpenMediaFile does, streams of other types discarded) and its best
// stream of that type with a decoder using as many threads as it likes. On failure
// returns false with a one-line reason in error. A file without such a stream opens
// with *streamIndex -1 and no decoder.
bool OpenDecoder(const std::string& path, AVMediaType type, FormatHandle* format, CodecHandle* codec, int* streamIndex,
                 std::string* error);

// A decoder answers each broken packet with one error and then goes on; one that
// answers more than this many times with nothing fed between is broken itself.
inline constexpr int kMostDecodeErrorsInARow = 256;

// The decoder's next input: the demuxer's next packet when it is of stream (others are
// read past), or at the demuxer's end the call to drain, after which *flushing is true.
// The caller asks it once the decoder wants input and *flushing is still false. False
// when the decoder refused the packet as broken; decoding goes on with the next. The
// stream's packets are moved to their part of a joined recording first, when given; the
// times of those the demuxer marks corrupt (lost or cut in the file) go into corrupt.
bool FeedDecoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int stream, bool* flushing,
                 TimestampSegments* segments = nullptr, std::set<int64_t>* corrupt = nullptr);

// FFmpeg's own log lines would break into the progress line; the host reports failures
// in its own words.
inline void SilenceFfmpegLog() { av_log_set_level(AV_LOG_QUIET); }
