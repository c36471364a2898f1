#include "platform/linux/ffmpeg/fast_start_copy.h"

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/linux/ffmpeg/file_errors.h"
#include "platform/linux/ffmpeg/file_output.h"

namespace standin {
namespace {

struct InputClose {
  void operator()(AVFormatContext* input) const {
    AVIOContext* reader = input->pb;
    avformat_close_input(&input);
    CloseFileReader(&reader);
  }
};
struct OutputFree {
  void operator()(AVFormatContext* output) const { avformat_free_context(output); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

struct SecondPass {
  int fd;
  FileOutput* file;
};

// The muxer's second pass reads back what it wrote to move the index to the front; it
// asks for the file by name, and gets the descriptor it is writing.
int OpenForSecondPass(AVFormatContext* output, AVIOContext** reader, const char*, int, AVDictionary**) {
  const auto* pass = static_cast<const SecondPass*>(output->opaque);
  *reader = OpenFileReader(pass->fd, pass->file);
  return *reader ? 0 : AVERROR(ENOMEM);
}

void CloseSecondPass(AVFormatContext*, AVIOContext* reader) { CloseFileReader(&reader); }

// A read that fails fails `copy`: the demuxer may take a failed read for the end of the
// file, and a copy cut short there must not pass for the whole one.
HRESULT OpenFragmented(int fd, FileOutput* copy, std::unique_ptr<AVFormatContext, InputClose>* input) {
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) return E_OUTOFMEMORY;
  opened->pb = OpenFileReader(fd, copy);
  if (opened->pb == nullptr) {
    avformat_free_context(opened);
    return E_OUTOFMEMORY;
  }
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVIOContext* reader = opened->pb;
  if (avformat_open_input(&opened, nullptr, av_find_input_format("mp4"), nullptr) < 0) {
    CloseFileReader(&reader);  // avformat_open_input freed the context, not a custom reader
    return kWriteFault;
  }
  input->reset(opened);
  return S_OK;
}

// Each packet is held until the next of its track, which gives its duration: the
// fragments do not carry it to a reader. Two packets are given more, so that the copy's
// track ends where the written one did. The picture shown last lasts until the end (the
// muxer ends the presentation at the latest time plus duration), and the last decoded
// covers the media up to it: with B-frames these are two packets, and the last decoded
// then runs to the end less the delay of the track's first picture.
HRESULT CopyPackets(AVFormatContext* input, AVFormatContext* output, const std::vector<TrackEnd>& ends) {
  std::vector<std::unique_ptr<AVPacket, PacketFree>> held;
  for (unsigned k = 0; k < output->nb_streams; ++k) held.emplace_back(av_packet_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) return E_OUTOFMEMORY;
  for (const auto& slot : held)
    if (!slot) return E_OUTOFMEMORY;
  std::vector<int64_t> delays(output->nb_streams, AV_NOPTS_VALUE);  // each track's first pts - dts
  const auto release = [&](unsigned track, int64_t nextTime) {
    AVPacket* waiting = held[track].get();
    if (waiting->size == 0) return S_OK;  // nothing held yet
    if (nextTime > waiting->dts) waiting->duration = nextTime - waiting->dts;
    if (track < ends.size() && waiting->pts == ends[track].lastShown && ends[track].end > waiting->pts)
      waiting->duration = ends[track].end - waiting->pts;
    return av_interleaved_write_frame(output, waiting) < 0 ? kWriteFault : S_OK;
  };
  for (;;) {
    const int read = av_read_frame(input, packet.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) return read == AVERROR(ENOMEM) ? E_OUTOFMEMORY : kWriteFault;
    const int index = packet->stream_index;
    if (index < 0 || unsigned(index) >= output->nb_streams) {
      av_packet_unref(packet.get());
      continue;
    }
    av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, output->streams[index]->time_base);
    packet->pos = -1;
    if (delays[size_t(index)] == AV_NOPTS_VALUE) delays[size_t(index)] = packet->pts - packet->dts;
    if (const HRESULT released = release(unsigned(index), packet->dts); FAILED(released)) return released;
    av_packet_move_ref(held[size_t(index)].get(), packet.get());
  }
  for (unsigned k = 0; k < output->nb_streams; ++k) {
    const int64_t end = k < ends.size() && delays[k] != AV_NOPTS_VALUE ? ends[k].end - delays[k] : 0;
    if (const HRESULT released = release(k, end); FAILED(released)) return released;
  }
  return S_OK;
}

}  // namespace

HRESULT WriteFastStartCopy(const AVFormatContext* written, const std::vector<TrackEnd>& trackEnds, int fragmentedFd,
                           int outputFd) {
  std::unique_ptr<FileOutput> file;
  if (const HRESULT created = FileOutput::Create(outputFd, &file); FAILED(created)) return created;
  std::unique_ptr<AVFormatContext, InputClose> input;
  if (const HRESULT opened = OpenFragmented(fragmentedFd, file.get(), &input); FAILED(opened)) return opened;
  if (input->nb_streams != written->nb_streams) return kWriteFault;
  AVFormatContext* made = nullptr;
  if (avformat_alloc_output_context2(&made, av_guess_format("mp4", nullptr, nullptr), nullptr, "finished.mp4") < 0)
    return E_OUTOFMEMORY;
  std::unique_ptr<AVFormatContext, OutputFree> output(made);
  SecondPass secondPass{outputFd, file.get()};
  output->pb = file->Context();
  output->flags |= AVFMT_FLAG_CUSTOM_IO;
  output->opaque = &secondPass;
  output->io_open = &OpenForSecondPass;
  output->io_close = &CloseSecondPass;
  for (unsigned k = 0; k < input->nb_streams; ++k) {
    // The parameters as the file holds them (its avcC, not the encoder's Annex B
    // headers, which would make the muxer rewrite every packet); the rest as written.
    const AVStream* from = written->streams[k];
    AVStream* to = avformat_new_stream(output.get(), nullptr);
    if (to == nullptr || avcodec_parameters_copy(to->codecpar, input->streams[k]->codecpar) < 0) return E_OUTOFMEMORY;
    to->codecpar->codec_tag = 0;
    to->codecpar->frame_size = from->codecpar->frame_size;
    to->codecpar->sample_aspect_ratio = from->codecpar->sample_aspect_ratio;  // the pasp box
    to->time_base = input->streams[k]->time_base;
    to->avg_frame_rate = from->avg_frame_rate;
    to->sample_aspect_ratio = from->sample_aspect_ratio;
  }
  // The muxer's failures are the file's when it has one: disk full reads as such.
  const auto failed = [&](HRESULT otherwise) { return FAILED(file->Failure()) ? file->Failure() : otherwise; };
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "faststart", 0);
  const int headed = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  if (headed < 0) return failed(kWriteFault);
  // The ends in the written tracks' time bases, as the copy's tracks count.
  std::vector<TrackEnd> ends;
  for (unsigned k = 0; k < output->nb_streams && k < trackEnds.size(); ++k) {
    const auto rescale = [&](int64_t time) {
      return av_rescale_q(time, written->streams[k]->time_base, output->streams[k]->time_base);
    };
    ends.push_back({rescale(trackEnds[k].lastShown), rescale(trackEnds[k].end)});
  }
  if (const HRESULT copied = CopyPackets(input.get(), output.get(), ends); FAILED(copied)) return failed(copied);
  if (av_write_trailer(output.get()) < 0) return failed(kWriteFault);
  return file->Sync();
}

}  // namespace standin
