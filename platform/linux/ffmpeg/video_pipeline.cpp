#include "platform/linux/ffmpeg/video_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/ffmpeg/bounded_queue.h"
#include "platform/linux/ffmpeg/converter_threads.h"
#include "platform/linux/ffmpeg/encoder_pictures.h"
#include "platform/linux/ffmpeg/half_blend.h"
#include "platform/linux/ffmpeg/media_encoder.h"
#include "platform/linux/ffmpeg/rgb_to_yuv.h"
#include "platform/linux/ffmpeg/spare_pool.h"
#include "platform/linux/ffmpeg/writer_thread.h"

namespace standin {
namespace {

// Frames waiting for conversion and for the encoder. Two each let the caller, the
// converters and the encoder work at once; more would only hold memory. Without
// throttling the caller's frames wait without bound.
constexpr size_t kQueuedRgbFrames = 2;
constexpr size_t kQueuedYuvFrames = 2;
// Frames converted at once, each on its own thread with its own context, so that the
// conversion keeps up with the encoder's many threads (a 2160p frame takes 10 ms).
constexpr size_t kConverterThreads = 2;
// A test's choice instead of kConverterThreads, 0 for none.
std::atomic<size_t> testConverterThreads{0};

size_t ConverterThreads() {
  const size_t asked = testConverterThreads.load();
  return asked > 0 ? asked : kConverterThreads;
}

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// References to the caller's buffers, held from WriteSample until the picture is
// converted, as the platform's writer holds them: nothing is copied on the caller's thread.
class HeldBuffers {
 public:
  HeldBuffers() = default;
  HeldBuffers(HeldBuffers&& other) noexcept : parts_(std::move(other.parts_)) { other.parts_.clear(); }
  HeldBuffers& operator=(HeldBuffers&& other) noexcept {
    std::swap(parts_, other.parts_);
    return *this;
  }
  ~HeldBuffers() {
    for (const BufferBytes& part : parts_) part.memory->DropMemory();
  }

  // The buffer's bytes as they are now; room is made before the reference is taken.
  void Add(BufferBytes bytes) {
    parts_.reserve(parts_.size() + 1);
    bytes.memory->HoldMemory();
    parts_.push_back(bytes);
  }
  size_t Count() const { return parts_.size(); }
  const BufferBytes& Bytes(size_t part) const { return parts_[part]; }

 private:
  std::vector<BufferBytes> parts_;
};

struct RgbFrame {
  HeldBuffers buffers;
  LONGLONG time;      // 100-ns units, as the caller gave it
  LONGLONG duration;  // 100-ns units
  uint64_t sequence;  // the order of WriteSample, which the encoder keeps
};

struct YuvFrame {
  FramePtr frame;
  LONGLONG duration;
  std::vector<uint8_t> rgb;  // the caller's bytes, kept where half blends are averaged
};

class VideoPipeline final : public ThreadedStream {
 public:
  VideoPipeline(const VideoStreamFormat& format, VideoInputLayout layout, Throttle throttle, Mp4File& file)
      : format_(format),
        layout_(layout),
        file_(file),
        frameBytes_(size_t(format.width) * size_t(format.height) * 3),
        converters_(ConverterThreads()),
        rgbQueue_(throttle == Throttle::kShortQueue ? kQueuedRgbFrames : SIZE_MAX),
        runningConverters_(converters_.size()),
        converterThreads_(converters_.size()) {}

  ~VideoPipeline() override {
    Abort();
    Join();
  }

  HRESULT Open() {
    HRESULT result = OpenH264Encoder(format_, &encoder_);
    for (std::unique_ptr<RgbToYuv>& converter : converters_)
      if (SUCCEEDED(result)) result = RgbToYuv::Create(format_.width, format_.height, &converter);
    if (SUCCEEDED(result)) result = file_.AddStream(encoder_->Context(), &track_);
    return result;
  }

  HRESULT Submit(const SampleBytes& sample) override {
    if (FAILED(failure_.Get())) return failure_.Get();
    if (!sample.time) return E_INVALIDARG;
    if (lastTime_ && *sample.time <= *lastTime_) return E_INVALIDARG;  // times only go forward
    const std::optional<size_t> total = sample.TotalBytes();
    if (!total) return E_INVALIDARG;
    if (*total != frameBytes_) return *total < frameBytes_ ? MF_E_BUFFERTOOSMALL : E_INVALIDARG;
    HeldBuffers held;
    for (const std::optional<BufferBytes>& bytes : sample.buffers)
      if (bytes->length > 0) held.Add(*bytes);
    const LONGLONG duration =
        sample.duration.value_or(LONGLONG{kVideoTicksPerSecond} * format_.rateDenominator / format_.rateNumerator);
    // Counted before the push: the frame may be encoded before the push returns.
    counters_.Received(*sample.time, frameBytes_);
    if (!rgbQueue_.Push(RgbFrame{std::move(held), *sample.time, duration, submitted_}))
      return FAILED(failure_.Get()) ? failure_.Get() : MF_E_INVALIDREQUEST;
    ++submitted_;
    lastTime_ = sample.time;
    return S_OK;
  }

  void Close() override { rgbQueue_.Close(); }

  void Abort() override {
    aborted_ = true;
    rgbQueue_.Abort();
    yuvQueue_.Abort();
    {
      std::lock_guard lock(turnMutex_);  // a converter between its test and its wait sees the abort
    }
    turn_.notify_all();
  }

  HRESULT Join() override {
    for (WriterThread& thread : converterThreads_) thread.Join();
    encoderThread_.Join();
    return failure_.Get();
  }

 protected:
  std::vector<StreamThread> Threads() override {
    std::vector<StreamThread> threads;
    for (size_t k = 0; k < converters_.size(); ++k)
      threads.push_back({&converterThreads_[k], [this, k] { ConvertAll(*converters_[k]); }});
    threads.push_back({&encoderThread_, [this] { EncodeAll(); }});
    return threads;
  }

 private:
  // One of the converter threads: frames come in the order of WriteSample and leave
  // for the encoder in that order, whichever converter finishes first.
  void ConvertAll(const RgbToYuv& converter) {
    std::vector<uint8_t> joined;  // a picture that came in several buffers
    while (auto rgb = rgbQueue_.Pop()) {
      auto spare = yuvSpares_.Take();
      FramePtr frame = spare ? std::move(*spare) : NewYuvFrame();
      if (!frame) return Fail(E_OUTOFMEMORY);
      const uint8_t* top = rgb->buffers.Bytes(0).data;
      if (rgb->buffers.Count() > 1) {
        joined.resize(frameBytes_);
        size_t at = 0;
        for (size_t part = 0; part < rgb->buffers.Count(); ++part) {
          std::memcpy(joined.data() + at, rgb->buffers.Bytes(part).data, rgb->buffers.Bytes(part).length);
          at += rgb->buffers.Bytes(part).length;
        }
        top = joined.data();
      }
      ptrdiff_t stride = ptrdiff_t{format_.width} * 3;
      std::vector<uint8_t> kept;
      if (format_.averageHalfBlends) {
        kept = rgbSpares_.Take().value_or(std::vector<uint8_t>());
        kept.assign(top, top + frameBytes_);
      }
      if (layout_.bottomRowFirst) {
        top += size_t(format_.height - 1) * size_t(stride);
        stride = -stride;
      }
      converter.Convert(top, stride, frame.get());
      frame->pts = rgb->time;
      rgb->buffers = HeldBuffers();  // the caller's buffer goes back as soon as it is read
      if (!PushInTurn(rgb->sequence, YuvFrame{std::move(frame), rgb->duration, std::move(kept)})) return;
    }
    if (--runningConverters_ == 0) yuvQueue_.Close();
  }

  // Waits until every earlier frame is with the encoder, then queues this one.
  bool PushInTurn(uint64_t sequence, YuvFrame frame) {
    std::unique_lock lock(turnMutex_);
    turn_.wait(lock, [&] { return nextTurn_ == sequence || aborted_; });
    if (aborted_) return false;
    const bool pushed = yuvQueue_.Push(std::move(frame));
    ++nextTurn_;
    turn_.notify_all();
    return pushed;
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
      const int64_t time = packet->pts;
      const auto bytes = uint64_t(packet->size);
      const HRESULT written = file_.Write(track_, packet, encoder_->Context()->time_base);
      if (SUCCEEDED(written)) counters_.Processed(time, bytes);
      return written;
    };
    const auto encode = [&](YuvFrame& yuv) {
      durations_.emplace_back(yuv.frame->pts, yuv.duration);
      const int64_t time = yuv.frame->pts;
      NoteEncoderPicture(*yuv.frame);
      const HRESULT encoded = encoder_->Encode(yuv.frame.get(), deliver);
      counters_.Encoded(time, frameBytes_);
      return encoded;
    };
    // Where half blends are averaged, a frame waits for the one after it, and the one
    // before it stays until then.
    std::optional<YuvFrame> before, held;
    while (auto yuv = yuvQueue_.Pop()) {
      // A fault point on the encoder's own thread: a frame it refuses, or memory that
      // runs out here (a throw, which StartGuarded turns into a failed stream).
      if (const HRESULT gate = EnterOperation("SinkWriter::VideoEncode"); FAILED(gate)) return Fail(gate);
      if (!format_.averageHalfBlends) {
        const HRESULT encoded = encode(*yuv);
        Recycle(std::move(*yuv));
        if (FAILED(encoded)) return Fail(encoded);
        continue;
      }
      if (held) {
        if (before && IsHalfBlend(before->rgb.data(), held->rgb.data(), yuv->rgb.data(), frameBytes_))
          AverageYuvInto(*before->frame, *yuv->frame, held->frame.get());
        if (const HRESULT encoded = encode(*held); FAILED(encoded)) return Fail(encoded);
        if (before) Recycle(std::move(*before));
        before = std::move(held);
      }
      held = std::move(yuv);
    }
    if (aborted_) return;
    if (held)
      if (const HRESULT encoded = encode(*held); FAILED(encoded)) return Fail(encoded);
    if (const HRESULT flushed = encoder_->Encode(nullptr, deliver); FAILED(flushed)) Fail(flushed);
  }

  // A frame's buffers go back for the frames after it.
  void Recycle(YuvFrame yuv) {
    yuvSpares_.Give(std::move(yuv.frame));
    if (!yuv.rgb.empty()) rgbSpares_.Give(std::move(yuv.rgb));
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
  std::vector<std::unique_ptr<RgbToYuv>> converters_;  // one a thread: a context is not shared
  int track_ = 0;
  std::optional<LONGLONG> lastTime_;  // the caller's thread only
  uint64_t submitted_ = 0;            // the caller's thread only
  BoundedQueue<RgbFrame> rgbQueue_;
  BoundedQueue<YuvFrame> yuvQueue_{kQueuedYuvFrames};
  SparePool<FramePtr> yuvSpares_;
  SparePool<std::vector<uint8_t>> rgbSpares_;
  std::mutex turnMutex_;
  std::condition_variable turn_;
  uint64_t nextTurn_ = 0;                               // under turnMutex_: the sequence the encoder takes next
  std::atomic<size_t> runningConverters_;               // converters whose frames have not all left
  std::deque<std::pair<int64_t, LONGLONG>> durations_;  // the encoder thread only: pts, duration
  std::vector<WriterThread> converterThreads_;
  WriterThread encoderThread_;
};

}  // namespace

void ChooseConverterThreads(size_t threads) { testConverterThreads = threads; }

HRESULT CreateVideoPipeline(const VideoStreamFormat& format, VideoInputLayout layout, Throttle throttle, Mp4File& file,
                            std::unique_ptr<StreamPipeline>* pipeline) {
  std::unique_ptr<VideoPipeline> made(new (std::nothrow) VideoPipeline(format, layout, throttle, file));
  if (!made) return E_OUTOFMEMORY;
  if (const HRESULT opened = made->Open(); FAILED(opened)) return opened;
  *pipeline = std::move(made);
  return S_OK;
}

}  // namespace standin
