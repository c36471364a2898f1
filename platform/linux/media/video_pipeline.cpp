#include "platform/linux/media/video_pipeline.h"

#include <cstring>
#include <deque>
#include <new>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/media/bounded_queue.h"
#include "platform/linux/media/media_encoder.h"
#include "platform/linux/mf/mf_media_buffer.h"
#include "platform/linux/media/rgb_to_yuv.h"
#include "platform/linux/media/spare_pool.h"
#include "platform/linux/media/writer_thread.h"

namespace standin {
namespace {

// Frames waiting for conversion and for the encoder. Two each let the caller, the
// converter and the encoder work at once; more would only hold memory.
constexpr size_t kQueuedRgbFrames = 2;
constexpr size_t kQueuedYuvFrames = 2;

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct RgbFrame {
  std::unique_ptr<uint8_t[]> bytes;
  LONGLONG time;      // 100-ns units, as the caller gave it
  LONGLONG duration;  // 100-ns units
};

struct YuvFrame {
  FramePtr frame;
  LONGLONG duration;
};

class VideoPipeline final : public StreamPipeline {
 public:
  VideoPipeline(const VideoStreamFormat& format, VideoInputLayout layout, Mp4File& file)
      : format_(format), layout_(layout), file_(file),
        frameBytes_(size_t(format.width) * size_t(format.height) * 3) {}

  ~VideoPipeline() override {
    Abort();
    Join();
  }

  HRESULT Open() {
    HRESULT result = OpenH264Encoder(format_, &encoder_);
    if (SUCCEEDED(result)) result = RgbToYuv::Create(format_.width, format_.height, &converter_);
    if (SUCCEEDED(result)) result = file_.AddStream(encoder_->Context(), &track_);
    return result;
  }

  HRESULT Start() override {
    try {
      converterThread_.Start([this] { Guarded(&VideoPipeline::ConvertAll); });
      encoderThread_.Start([this] { Guarded(&VideoPipeline::EncodeAll); });
    } catch (...) {
      Abort();
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT Submit(const SampleContents& sample) override {
    if (FAILED(failure_.Get())) return failure_.Get();
    if (!sample.time) return E_INVALIDARG;
    if (lastTime_ && *sample.time <= *lastTime_) return E_INVALIDARG;  // times only go forward
    size_t total = 0;
    for (IMFMediaBuffer* buffer : sample.buffers) {
      const auto bytes = BytesOf(buffer);
      if (!bytes) return E_INVALIDARG;
      total += bytes->length;
    }
    if (total != frameBytes_) return total < frameBytes_ ? MF_E_BUFFERTOOSMALL : E_INVALIDARG;
    auto spare = rgbSpares_.Take();
    // libswscale's vector loops read a few bytes past the last pixel; the slack keeps
    // those reads inside the copy (valgrind saw 4 bytes past a 2-pixel-wide frame).
    std::unique_ptr<uint8_t[]> copy =
        spare ? std::move(*spare)
              : std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[frameBytes_ + AV_INPUT_BUFFER_PADDING_SIZE]);
    if (!copy) return E_OUTOFMEMORY;
    size_t at = 0;
    for (IMFMediaBuffer* buffer : sample.buffers) {
      const BufferBytes bytes = *BytesOf(buffer);
      std::memcpy(copy.get() + at, bytes.data, bytes.length);
      at += bytes.length;
    }
    const LONGLONG duration = sample.duration.value_or(
        LONGLONG{kVideoTicksPerSecond} * format_.rateDenominator / format_.rateNumerator);
    if (!rgbQueue_.Push(RgbFrame{std::move(copy), *sample.time, duration}))
      return FAILED(failure_.Get()) ? failure_.Get() : MF_E_INVALIDREQUEST;
    lastTime_ = sample.time;
    return S_OK;
  }

  void Close() override { rgbQueue_.Close(); }

  void Abort() override {
    aborted_ = true;
    rgbQueue_.Abort();
    yuvQueue_.Abort();
  }

  HRESULT Join() override {
    converterThread_.Join();
    encoderThread_.Join();
    return failure_.Get();
  }

 private:
  void Fail(HRESULT result) {
    failure_.Set(result);
    Abort();
  }

  // Nothing may leave a thread's body: memory that runs out fails the stream instead.
  void Guarded(void (VideoPipeline::*body)()) {
    try {
      (this->*body)();
    } catch (...) {
      Fail(E_OUTOFMEMORY);
    }
  }

  void ConvertAll() {
    while (auto rgb = rgbQueue_.Pop()) {
      auto spare = yuvSpares_.Take();
      FramePtr frame = spare ? std::move(*spare) : NewYuvFrame();
      if (!frame) return Fail(E_OUTOFMEMORY);
      const uint8_t* top = rgb->bytes.get();
      ptrdiff_t stride = ptrdiff_t{format_.width} * 3;
      if (layout_.bottomRowFirst) {
        top += size_t(format_.height - 1) * size_t(stride);
        stride = -stride;
      }
      converter_->Convert(top, stride, frame.get());
      frame->pts = rgb->time;
      rgbSpares_.Give(std::move(rgb->bytes));
      if (!yuvQueue_.Push(YuvFrame{std::move(frame), rgb->duration})) return;
    }
    yuvQueue_.Close();
  }

  void EncodeAll() {
    const auto deliver = [this](AVPacket* packet) {
      // The encoder reorders frames; each packet gets the duration its frame was given.
      for (auto it = durations_.begin(); it != durations_.end(); ++it)
        if (it->first == packet->pts) {
          packet->duration = it->second;
          durations_.erase(it);
          break;
        }
      return file_.Write(track_, packet, encoder_->Context()->time_base);
    };
    while (auto yuv = yuvQueue_.Pop()) {
      // A fault point on the encoder's own thread: a frame it refuses, or memory that
      // runs out here (a throw, which Guarded turns into a failed stream).
      if (const HRESULT gate = EnterOperation("SinkWriter::VideoEncode"); FAILED(gate)) return Fail(gate);
      durations_.emplace_back(yuv->frame->pts, yuv->duration);
      const HRESULT encoded = encoder_->Encode(yuv->frame.get(), deliver);
      yuvSpares_.Give(std::move(yuv->frame));
      if (FAILED(encoded)) return Fail(encoded);
    }
    if (aborted_) return;
    if (const HRESULT flushed = encoder_->Encode(nullptr, deliver); FAILED(flushed)) Fail(flushed);
  }

  FramePtr NewYuvFrame() const {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = format_.width;
    frame->height = format_.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
  }

  const VideoStreamFormat format_;
  const VideoInputLayout layout_;
  Mp4File& file_;
  const size_t frameBytes_;
  std::unique_ptr<MediaEncoder> encoder_;
  std::unique_ptr<RgbToYuv> converter_;
  int track_ = 0;
  std::optional<LONGLONG> lastTime_;  // the caller's thread only
  BoundedQueue<RgbFrame> rgbQueue_{kQueuedRgbFrames};
  BoundedQueue<YuvFrame> yuvQueue_{kQueuedYuvFrames};
  SparePool<std::unique_ptr<uint8_t[]>> rgbSpares_;
  SparePool<FramePtr> yuvSpares_;
  std::deque<std::pair<int64_t, LONGLONG>> durations_;  // the encoder thread only: pts, duration
  StreamFailure failure_;
  std::atomic<bool> aborted_{false};
  WriterThread converterThread_;
  WriterThread encoderThread_;
};

}  // namespace

HRESULT CreateVideoPipeline(const VideoStreamFormat& format, VideoInputLayout layout, Mp4File& file,
                            std::unique_ptr<StreamPipeline>* pipeline) {
  std::unique_ptr<VideoPipeline> made(new (std::nothrow) VideoPipeline(format, layout, file));
  if (!made) return E_OUTOFMEMORY;
  if (const HRESULT opened = made->Open(); FAILED(opened)) return opened;
  *pipeline = std::move(made);
  return S_OK;
}

}  // namespace standin
