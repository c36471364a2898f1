#include "platform/linux/ffmpeg/audio_pipeline.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/ffmpeg/bounded_queue.h"
#include "platform/linux/ffmpeg/media_encoder.h"
#include "platform/linux/ffmpeg/pcm_framer.h"
#include "platform/linux/ffmpeg/writer_thread.h"

namespace standin {
namespace {

// Slices of any length wait here; a few cover the encoder's jitter. Without throttling
// they wait without bound.
constexpr size_t kQueuedSlices = 16;

struct PcmSlice {
  std::vector<int16_t> samples;  // interleaved
  LONGLONG time;                 // 100-ns units
};

class AudioPipeline final : public ThreadedStream {
 public:
  AudioPipeline(const AudioStreamFormat& format, Throttle throttle, Mp4File& file)
      : format_(format),
        file_(file),
        framer_(format.channels),
        queue_(throttle == Throttle::kShortQueue ? kQueuedSlices : SIZE_MAX) {}

  ~AudioPipeline() override {
    Abort();
    Join();
    av_frame_free(&frame_);
  }

  HRESULT Open() {
    HRESULT result = OpenAacEncoder(format_, &encoder_);
    if (SUCCEEDED(result)) result = file_.AddStream(encoder_->Context(), &track_);
    if (SUCCEEDED(result)) {
      frame_ = av_frame_alloc();
      if (frame_ == nullptr) return E_OUTOFMEMORY;
      frame_->format = AV_SAMPLE_FMT_FLTP;
      frame_->nb_samples = encoder_->Context()->frame_size;
      frame_->sample_rate = format_.sampleRate;
      if (av_channel_layout_copy(&frame_->ch_layout, &encoder_->Context()->ch_layout) < 0 ||
          av_frame_get_buffer(frame_, 0) < 0)
        return E_OUTOFMEMORY;
    }
    return result;
  }

  HRESULT Submit(const SampleBytes& sample) override {
    if (FAILED(failure_.Get())) return failure_.Get();
    if (!sample.time) return E_INVALIDARG;
    const size_t blockBytes = size_t(format_.channels) * 2;
    const std::optional<size_t> given = sample.TotalBytes();
    if (!given || *given == 0 || *given % blockBytes != 0) return E_INVALIDARG;
    const size_t total = *given;
    PcmSlice slice{{}, *sample.time};
    try {
      slice.samples.resize(total / 2);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    auto* at = reinterpret_cast<uint8_t*>(slice.samples.data());
    for (const std::optional<BufferBytes>& bytes : sample.buffers) {
      std::memcpy(at, bytes->data, bytes->length);
      at += bytes->length;
    }
    counters_.Received(*sample.time, total);
    if (!queue_.Push(std::move(slice))) return FAILED(failure_.Get()) ? failure_.Get() : MF_E_INVALIDREQUEST;
    return S_OK;
  }

  void Close() override { queue_.Close(); }

  void Abort() override {
    aborted_ = true;
    queue_.Abort();
  }

  HRESULT Join() override {
    thread_.Join();
    return failure_.Get();
  }

 protected:
  std::vector<StreamThread> Threads() override {
    return {{&thread_, [this] { EncodeAll(); }}};
  }

 private:
  void EncodeAll() {
    const int frameSize = encoder_->Context()->frame_size;
    const auto deliver = [this](AVPacket* packet) {
      const int64_t time = av_rescale(packet->pts, 10'000'000, format_.sampleRate);
      const auto bytes = uint64_t(packet->size);
      const HRESULT written = file_.Write(track_, packet, encoder_->Context()->time_base);
      if (SUCCEEDED(written)) counters_.Processed(time, bytes);
      return written;
    };
    while (auto slice = queue_.Pop()) {
      // A slice that starts later than the audio so far leaves a gap; it stays a gap,
      // heard as silence, so the sound keeps its place against the picture. Less than
      // a millisecond is the rounding of the caller's 100-ns times, not a gap.
      const int64_t at = (int64_t{slice->time} * format_.sampleRate + 5'000'000) / 10'000'000;
      if (at - framer_.Position() > format_.sampleRate / 1000) framer_.AppendSilence(at - framer_.Position());
      framer_.Append(slice->samples.data(), int64_t(slice->samples.size()) / format_.channels);
      counters_.Encoded(slice->time, slice->samples.size() * 2);
      while (framer_.Buffered() >= frameSize)
        if (const HRESULT encoded = EncodeFrame(frameSize, deliver); FAILED(encoded)) return Fail(encoded);
    }
    if (aborted_) return;
    HRESULT flushed = framer_.Buffered() > 0 ? EncodeFrame(static_cast<int>(framer_.Buffered()), deliver) : S_OK;
    if (SUCCEEDED(flushed)) flushed = encoder_->Encode(nullptr, deliver);
    if (FAILED(flushed)) Fail(flushed);
  }

  template <class Deliver>
  HRESULT EncodeFrame(int sampleFrames, const Deliver& deliver) {
    // A fault point on the encoder's own thread: a frame it refuses, or memory that runs
    // out here (a throw, which the thread's body turns into a failed stream).
    if (const HRESULT gate = EnterOperation("SinkWriter::AudioEncode"); FAILED(gate)) return gate;
    if (av_frame_make_writable(frame_) < 0) return E_OUTOFMEMORY;
    frame_->nb_samples = sampleFrames;
    frame_->pts = encoded_;
    framer_.Take(sampleFrames, reinterpret_cast<float* const*>(frame_->extended_data));
    encoded_ += sampleFrames;
    return encoder_->Encode(frame_, deliver);
  }

  const AudioStreamFormat format_;
  Mp4File& file_;
  std::unique_ptr<MediaEncoder> encoder_;
  AVFrame* frame_ = nullptr;
  int track_ = 0;
  PcmFramer framer_;     // the encoder thread only
  int64_t encoded_ = 0;  // sample frames handed to the encoder
  BoundedQueue<PcmSlice> queue_;
  WriterThread thread_;
};

}  // namespace

HRESULT CreateAudioPipeline(const AudioStreamFormat& format, Throttle throttle, Mp4File& file,
                            std::unique_ptr<StreamPipeline>* pipeline) {
  std::unique_ptr<AudioPipeline> made(new (std::nothrow) AudioPipeline(format, throttle, file));
  if (!made) return E_OUTOFMEMORY;
  if (const HRESULT opened = made->Open(); FAILED(opened)) return opened;
  *pipeline = std::move(made);
  return S_OK;
}

}  // namespace standin
