// The stand-in sink writer: streams declared by media types, samples copied and handed
// to each stream's own threads, into the file at its URL. As the personality says: the
// file grows as synced fragments and Finalize puts an ordinary fast-start MP4 in its
// place (FFmpeg), or it is created when the writer is made and written in place, its
// index at the end (Windows). Its media sink, given by GetServiceForStream, closes the file
// at its Shutdown, whatever the writer's Release would leave open.
#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/linux/common/platform_personality.h"
#include "platform/linux/common/stderr_trace.h"
#include "platform/linux/ffmpeg/audio_pipeline.h"
#include "platform/linux/ffmpeg/fast_start_copy.h"
#include "platform/linux/ffmpeg/file_errors.h"
#include "platform/linux/ffmpeg/mp4_file.h"
#include "platform/linux/ffmpeg/released_files.h"
#include "platform/linux/ffmpeg/url_file.h"
#include "platform/linux/ffmpeg/video_pipeline.h"
#include "platform/linux/ffmpeg/writer_report.h"
#include "platform/linux/media_foundation/imf_attributes_on_store.h"
#include "platform/linux/media_foundation/mf_guid_names.h"
#include "platform/linux/media_foundation/mf_live_counts.h"
#include "platform/linux/media_foundation/mf_sample.h"
#include "platform/linux/media_foundation/stream_formats.h"
#include "platform/linux/media_foundation/writer_rules.h"
#include "platform/linux/ole32/thread_com.h"
#include "standin/ole32.h"
#include "standin/utf16_conversion.h"

namespace {

using standin::EnterOperation;
using standin::EnterOperationWith;

// The gate and Refuse are given the same string, so a call and the reason it was refused appear
// under one operation name on the trace.
constexpr char kAddStream[] = "IMFSinkWriter::AddStream";
constexpr char kSetInputMediaType[] = "IMFSinkWriter::SetInputMediaType";
constexpr char kBeginWriting[] = "IMFSinkWriter::BeginWriting";

// Every refusal of a caller's call says why on the trace; the result is the platform's.
HRESULT Refuse(const char* operation, HRESULT result, const std::string& why) {
  standin::TraceLine(operation, why);
  return result;
}

// One declared stream. Its position in streams_ is the index the caller uses and, from
// BeginWriting on, the file's track number. The pipeline is null until BeginWriting makes it, and
// layout has a meaning for video only.
struct Stream {
  standin::StreamFormat output;
  bool hasInput = false;
  standin::VideoInputLayout layout{};
  std::unique_ptr<standin::StreamPipeline> pipeline;
};

std::string DescribeType(IMFMediaType* type) {
  const standin::AttributeHolder* holder = standin::HolderOf(type);
  if (holder == nullptr) return type ? "foreign type" : "null";
  const standin::AttributeStore store = holder->Snapshot();
  const auto major = store.GetGUID(MF_MT_MAJOR_TYPE);
  const auto subtype = store.GetGUID(MF_MT_SUBTYPE);
  return (major ? standin::GuidName(*major) : "?") + "/" + (subtype ? standin::GuidName(*subtype) : "?");
}

// Calls move state_ forward only: kConfiguring while streams are declared, kWriting after a
// successful BeginWriting, kDone after that or after a failure. The public methods take mutex_
// once the gate has let them in and hold it while they use the streams or the file, so calls from
// several threads run one after another.
class SinkWriter final : public standin::MediaObject<IMFSinkWriter> {
 public:
  // The writer takes over both the URL's file and the MP4 writer on top of it. The rules are kept
  // by reference, so they must outlive the writer.
  SinkWriter(std::unique_ptr<standin::UrlFile> url, std::unique_ptr<standin::Mp4File> file, bool fastStartCopy,
             const standin::WriterRules& rules, standin::Throttle throttle)
      : rules_(rules),
        throttle_(throttle),
        url_(std::move(url)),
        file_(std::move(file)),
        fastStartCopy_(fastStartCopy) {
    // Counted in addition to the live-object count that the MediaObject base raises.
    ++standin::LiveCounts().writers;
  }

  // No lock is taken: this runs when the last reference is dropped, and a media sink still held by
  // the caller counts as one.
  ~SinkWriter() override {
    // url_ is null when the media sink's Shutdown has already closed the file, and then nothing is
    // left to stop or close.
    if (url_) LetGoOfFile("IUnknown::Release", rules_.fileOpenAfterRelease);
    --standin::LiveCounts().writers;
  }

  // The media sink's Shutdown: the file is closed now, under every personality.
  HRESULT ShutDownSink() {
    std::lock_guard lock(mutex_);
    // A null url_ marks a sink that was shut down before, so a second Shutdown gets MF_E_SHUTDOWN
    // and changes nothing.
    if (!url_) return MF_E_SHUTDOWN;
    // This has to come before state_ changes, because LetGoOfFile reports a failed file only while
    // the state is still kWriting. Afterwards streams_ is empty, so GetStatistics answers
    // MF_E_INVALIDSTREAMNUMBER for any index.
    LetGoOfFile("IMFMediaSink::Shutdown", false);
    state_ = State::kDone;
    return S_OK;
  }

  HRESULT AddStream(IMFMediaType* targetType, DWORD* streamIndex) override {
    // The gate comes before the argument checks, so even a call with null pointers is traced, and
    // a failure asked for at the gate wins over the ones below.
    if (const HRESULT gate = EnterOperationWith(kAddStream, [&] { return DescribeType(targetType); }); FAILED(gate))
      return gate;
    if (targetType == nullptr || streamIndex == nullptr)
      return Refuse(kAddStream, E_POINTER, targetType ? "no place for the stream index" : "no media type");
    std::lock_guard lock(mutex_);
    if (state_ != State::kConfiguring)
      return Refuse(kAddStream, MF_E_INVALIDREQUEST, "streams are added before BeginWriting, and writing has begun");
    const standin::AttributeHolder* holder = standin::HolderOf(targetType);
    if (holder == nullptr)
      return Refuse(kAddStream, MF_E_INVALIDMEDIATYPE, "the media type is not one of MFCreateMediaType's");
    // Built as a local and added only once its type is accepted, so a refused call leaves the list
    // and the indexes already given out as they were.
    Stream stream;
    std::string refusal;
    if (const HRESULT read = standin::ReadOutputType(holder->Snapshot(), rules_, &stream.output, &refusal);
        FAILED(read))
      return Refuse(kAddStream, read, refusal);
    // Growing the list is where memory can run out here. The exception must not cross the COM
    // interface, so it becomes a result, and the streams added earlier stay.
    try {
      streams_.push_back(std::move(stream));
    } catch (const std::bad_alloc&) {
      return Refuse(kAddStream, E_OUTOFMEMORY, "out of memory");
    }
    *streamIndex = static_cast<DWORD>(streams_.size() - 1);
    return S_OK;
  }

  // May be called again for the same stream until BeginWriting: the last accepted type decides the
  // layout. Encoding parameters read by an earlier call stay in the output format when a later
  // call passes none.
  HRESULT SetInputMediaType(DWORD streamIndex, IMFMediaType* inputType, IMFAttributes* encodingParameters) override {
    if (const HRESULT gate = EnterOperationWith(kSetInputMediaType,
                                                [&] {
                                                  return "stream=" + std::to_string(streamIndex) + "," +
                                                         DescribeType(inputType) +
                                                         (encodingParameters ? ",parameters" : "");
                                                });
        FAILED(gate))
      return gate;
    std::lock_guard lock(mutex_);
    // The index is judged before the pointer and the state, so an unknown stream gets
    // MF_E_INVALIDSTREAMNUMBER even when writing has begun or the type is null.
    if (streamIndex >= streams_.size())
      return Refuse(kSetInputMediaType, MF_E_INVALIDSTREAMNUMBER,
                    "no stream " + std::to_string(streamIndex) + " (" + std::to_string(streams_.size()) + " added)");
    if (inputType == nullptr) return Refuse(kSetInputMediaType, E_POINTER, "no media type");
    if (state_ != State::kConfiguring)
      return Refuse(kSetInputMediaType, MF_E_INVALIDREQUEST,
                    "input types are set before BeginWriting, and writing has begun");
    const standin::AttributeHolder* holder = standin::HolderOf(inputType);
    if (holder == nullptr)
      return Refuse(kSetInputMediaType, MF_E_INVALIDMEDIATYPE, "the media type is not one of MFCreateMediaType's");
    Stream& stream = streams_[streamIndex];
    // The check fills a local layout, so a refused type leaves an input type accepted earlier in
    // force.
    standin::VideoInputLayout layout{};
    std::string refusal;
    if (const HRESULT checked = standin::CheckInputType(stream.output, holder->Snapshot(), rules_, &layout, &refusal);
        FAILED(checked))
      return Refuse(kSetInputMediaType, checked, "stream " + std::to_string(streamIndex) + ": " + refusal);
    if (const standin::AttributeHolder* parameters =
            encodingParameters ? standin::HolderOf(encodingParameters) : nullptr)
      standin::ReadEncodingParameters(parameters->Snapshot(), rules_, &stream.output);
    stream.hasInput = true;
    stream.layout = layout;
    return S_OK;
  }

  HRESULT BeginWriting() override {
    if (const HRESULT gate = EnterOperation(kBeginWriting); FAILED(gate)) return gate;
    std::lock_guard lock(mutex_);
    if (state_ != State::kConfiguring)
      return Refuse(kBeginWriting, MF_E_INVALIDREQUEST, "writing has begun already or failed");
    if (streams_.empty()) return Refuse(kBeginWriting, MF_E_SINK_NO_STREAMS, "no stream was added");
    // The first stream without an input type is named. The state is still kConfiguring here, so
    // the caller can set the missing type and call BeginWriting again.
    for (size_t i = 0; i < streams_.size(); ++i)
      if (!streams_[i].hasInput)
        return Refuse(kBeginWriting, MF_E_INVALIDMEDIATYPE, "stream " + std::to_string(i) + " has no input type");
    // From here a failure leaves a writer that can only be released.
    state_ = State::kDone;
    // The encoders first: a refusal touches no file.
    for (Stream& stream : streams_) {
      // Pipelines are made in stream order because WriteSample passes the stream index to the file
      // as the track number.
      HRESULT created;
      if (const auto* video = std::get_if<standin::VideoStreamFormat>(&stream.output))
        created = standin::CreateVideoPipeline(*video, stream.layout, throttle_, *file_, &stream.pipeline);
      else
        created = standin::CreateAudioPipeline(std::get<standin::AudioStreamFormat>(stream.output), throttle_, *file_,
                                               &stream.pipeline);
      // The encoders say on the trace what they refused; what is left is memory.
      if (created == E_OUTOFMEMORY)
        return Refuse(kBeginWriting, created,
                      "out of memory setting up stream " + std::to_string(&stream - streams_.data()));
      if (FAILED(created)) return created;
    }
    // The header is written after every pipeline has been given the file and before any of their
    // threads starts, so no sample data can get ahead of it.
    if (const HRESULT begun = url_->Begin(); FAILED(begun)) return begun;
    if (const HRESULT header = file_->WriteHeader(); FAILED(header)) {
      // Reported here because state_ is already kDone, and LetGoOfFile reports only a writer that
      // was in kWriting.
      EndFailedWriting(kBeginWriting, header);
      return header;
    }
    // When one stream's threads fail to start, the pipelines started before it stay in streams_.
    // LetGoOfFile aborts them at the writer's release or the sink's Shutdown.
    for (Stream& stream : streams_)
      if (const HRESULT started = stream.pipeline->Start(); FAILED(started))
        return Refuse(kBeginWriting, started,
                      "the threads of stream " + std::to_string(&stream - streams_.data()) + " could not start");
    // Set last, so WriteSample cannot reach a pipeline that is missing or not started.
    state_ = State::kWriting;
    return S_OK;
  }

  // Refusals here return a bare result without a reason on the trace; the gate's line already
  // shows the stream index and the sample's times.
  HRESULT WriteSample(DWORD streamIndex, IMFSample* sample) override {
    if (const HRESULT gate =
            EnterOperationWith("IMFSinkWriter::WriteSample", [&] { return Describe(streamIndex, sample); });
        FAILED(gate))
      return gate;
    std::lock_guard lock(mutex_);
    if (state_ != State::kWriting) return MF_E_INVALIDREQUEST;
    if (streamIndex >= streams_.size()) return MF_E_INVALIDSTREAMNUMBER;
    if (sample == nullptr) return E_POINTER;
    try {
      const auto contents = standin::ContentsOf(sample);
      if (!contents) return E_INVALIDARG;
      // The file's tracks are the streams, in the order BeginWriting made their pipelines.
      if (contents->time && contents->duration)
        file_->NoteInput(int(streamIndex), (*contents->time + *contents->duration) / 10);
      return streams_[streamIndex].pipeline->Submit(standin::BytesOf(*contents));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT GetStatistics(DWORD streamIndex, MF_SINK_WRITER_STATISTICS* statistics) override {
    if (const HRESULT gate =
            EnterOperationWith("IMFSinkWriter::GetStatistics", [&] { return "stream=" + std::to_string(streamIndex); });
        FAILED(gate))
      return gate;
    if (statistics == nullptr) return E_POINTER;
    // The caller must fill in cb before the call. Another size means a structure of another shape,
    // and writing ours into it could run past its end.
    if (statistics->cb != sizeof(MF_SINK_WRITER_STATISTICS)) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // Finalize keeps the streams, so their counts can still be read after it. They are gone once
    // the media sink has been shut down.
    if (streamIndex >= streams_.size()) return MF_E_INVALIDSTREAMNUMBER;
    // Before BeginWriting a stream has no pipeline, and its statistics are all zero.
    const standin::StreamPipeline* pipeline = streams_[streamIndex].pipeline.get();
    const standin::StreamStatistics counts = pipeline ? pipeline->Statistics() : standin::StreamStatistics{};
    *statistics = {};
    // The clearing above wiped cb as well, so it is put back for the caller.
    statistics->cb = sizeof(MF_SINK_WRITER_STATISTICS);
    statistics->llLastTimestampReceived = counts.lastTimeReceived;
    statistics->llLastTimestampEncoded = counts.lastTimeEncoded;
    statistics->llLastTimestampProcessed = counts.lastTimeProcessed;
    statistics->qwNumSamplesReceived = counts.samplesReceived;
    statistics->qwNumSamplesEncoded = counts.samplesEncoded;
    // What counts as processed is the encoded packets, so this number need not match the samples
    // received.
    statistics->qwNumSamplesProcessed = counts.packetsProcessed;
    // A DWORD of bytes: past 4 GiB held it says the most it can.
    statistics->dwByteCountQueued = DWORD(std::min<uint64_t>(counts.bytesQueued, UINT32_MAX));
    statistics->qwByteCountProcessed = counts.bytesProcessed;
    return S_OK;
  }

  HRESULT GetServiceForStream(DWORD streamIndex, REFGUID service, REFIID iid, void** object) override;

  HRESULT Finalize() override {
    if (const HRESULT gate = EnterOperation("IMFSinkWriter::Finalize"); FAILED(gate)) return gate;
    std::lock_guard lock(mutex_);
    // A call outside kWriting also ends the writer: after a Finalize that came too early,
    // BeginWriting is refused.
    if (state_ != State::kWriting) {
      state_ = State::kDone;
      return MF_E_INVALIDREQUEST;
    }
    // Set before the work, so that however it ends a second Finalize is refused, and the writer's
    // release does not report the same failure again.
    state_ = State::kDone;
    // Every pipeline is told to close before any is joined, so the streams can finish side by side
    // instead of each waiting for the one before.
    for (Stream& stream : streams_) stream.pipeline->Close();
    HRESULT result = S_OK;
    // All pipelines are joined even after one has failed, because no thread may still be using the
    // file below. The first failure in stream order is the one returned.
    for (Stream& stream : streams_)
      if (const HRESULT joined = stream.pipeline->Join(); FAILED(joined) && SUCCEEDED(result)) result = joined;
    // Skipped after a failed stream: that file goes to EndFailedWriting, which cuts it back or
    // leaves it as it is.
    if (SUCCEEDED(result)) result = file_->Finish();
    if (FAILED(result)) {
      EndFailedWriting("IMFSinkWriter::Finalize", result);
      return result;
    }
    // A file written in place is complete once Finish has succeeded.
    if (!fastStartCopy_) return S_OK;
    // The copy is read from the file as written, through url_'s descriptor, and goes to the
    // descriptor Replace hands in. The format and track ends come from file_, which therefore has
    // to be alive until this is over.
    const HRESULT replaced = url_->Replace([this](int fd) {
      return standin::WriteFastStartCopy(file_->Format(), file_->TrackEnds(), url_->Descriptor(), fd);
    });
    // EndFailedWriting is not used here: Finish succeeded, so the file is whole and must not be
    // cut back. Only the trace and the failure report are made.
    if (FAILED(replaced)) {
      standin::TraceLine("IMFSinkWriter::Finalize", "finishing " + url_->Path() +
                                                        " failed: " + standin::ReasonOf(replaced) +
                                                        "; the file was whole before the fast-start copy");
      standin::ReportWriterFailure(replaced);
    }
    return replaced;
  }

 private:
  // No method leaves kDone. It stands for finalized, failed or shut down, and does not mean that
  // the file is closed: url_ tells that.
  enum class State { kConfiguring, kWriting, kDone };

  // Without Finalize: the threads stop at once, and the file stays as far as it was
  // written. A media sink that keeps a reference of its own keeps the file open a while.
  void LetGoOfFile(const char* operation, bool openAWhile) {
    // A stream has no pipeline when writing never began, or when BeginWriting failed before
    // reaching it.
    for (Stream& stream : streams_)
      if (stream.pipeline) stream.pipeline->Abort();
    // The order from here on follows who uses what: the pipelines were given the file, and the
    // file writes into url_. Each user goes before the thing it uses.
    streams_.clear();
    // Looked at only after the pipelines are gone, and while file_ and url_ still exist. A writer
    // released in mid-writing without a file error is not reported, and neither is one whose
    // failure BeginWriting or Finalize has dealt with.
    if (state_ == State::kWriting && FAILED(file_->Failure())) EndFailedWriting(operation, file_->Failure());
    file_.reset();
    if (openAWhile)
      standin::CloseAfterRelease(std::move(url_));
    else
      url_.reset();
  }

  // A fragmented file is cut back to its whole fragments, and plays when it holds one; a
  // file written in place stays as it is, and does not play.
  void EndFailedWriting(const char* operation, HRESULT failure) {
    // Zero for a file written in place, and when StillNamed says no. Zero skips the cut and makes
    // the trace say that the file does not play.
    const int64_t whole = url_->StillNamed() && fastStartCopy_ ? file_->WholeBytes() : 0;
    if (whole > 0) url_->CutTo(whole);
    std::string reason = standin::ReasonOf(failure);
    // The result alone says only that a path was not found; when the folder itself is gone, the
    // trace names that as the cause.
    if (failure == standin::kPathNotFound && url_->FolderGone()) reason = "the output folder was removed";
    standin::TraceLine(operation, "writing " + url_->Path() + " failed: " + reason + "; " +
                                      (whole > 0 ? "it plays up to its last whole fragment" : "it does not play"));
    standin::ReportWriterFailure(failure);
  }

  // Runs in the gate's callback, before the lock and the argument checks, so it touches no member.
  // A null or foreign sample gives the index alone; otherwise the text is like
  // "stream=1,time=0,duration=213333", leaving out a time or duration the sample lacks.
  static std::string Describe(DWORD streamIndex, IMFSample* sample) {
    std::string text = "stream=" + std::to_string(streamIndex);
    const auto contents = sample ? standin::ContentsOf(sample) : std::nullopt;
    if (!contents) return text;
    if (contents->time) text += ",time=" + std::to_string(*contents->time);
    if (contents->duration) text += ",duration=" + std::to_string(*contents->duration);
    return text;
  }

  const standin::WriterRules& rules_;  // the personality when the writer was made
  const standin::Throttle throttle_;
  // Guards state_, url_, file_ and streams_. The private helpers expect it to be held already, or
  // to be running in the destructor, and do not lock it themselves.
  std::mutex mutex_;
  State state_ = State::kConfiguring;
  std::unique_ptr<standin::UrlFile> url_;
  std::unique_ptr<standin::Mp4File> file_;  // writes into url_
  const bool fastStartCopy_;
  // Members are destroyed in reverse order, so the pipelines go before file_ and file_ before
  // url_. Keep this order when adding members.
  std::vector<Stream> streams_;
};

// The writer's media sink: it keeps the writer, whose file its Shutdown closes, as long as
// the caller keeps the sink.
class MediaSink final : public standin::MediaObject<IMFMediaSink> {
 public:
  // Hold is used instead of AddRef so that the sink's own reference neither shows on the trace nor
  // meets the gate.
  explicit MediaSink(SinkWriter* writer) : writer_(writer) { writer_->Hold(); }
  // This may be the writer's last reference, when the caller released the writer first; the writer
  // is then destroyed here.
  ~MediaSink() override { writer_->Drop(); }

  HRESULT Shutdown() override {
    if (const HRESULT gate = EnterOperation("IMFMediaSink::Shutdown"); FAILED(gate)) return gate;
    return writer_->ShutDownSink();
  }

 private:
  // A plain pointer that owns one reference, taken in the constructor and given back in the
  // destructor.
  SinkWriter* const writer_;
};

// The media sink is given as itself (GUID_NULL); the stand-in has no encoder object of a
// stream to give, nor services.
HRESULT SinkWriter::GetServiceForStream(DWORD streamIndex, REFGUID service, REFIID iid, void** object) {
  if (const HRESULT gate = EnterOperationWith("IMFSinkWriter::GetServiceForStream",
                                              [&] {
                                                return streamIndex == MF_SINK_WRITER_MEDIASINK
                                                           ? std::string("media sink")
                                                           : "stream=" + std::to_string(streamIndex);
                                              });
      FAILED(gate))
    return gate;
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // An existing stream gets MF_E_UNSUPPORTED_SERVICE whatever service and interface are asked for.
  // The lock is needed only to read the number of streams.
  if (streamIndex != MF_SINK_WRITER_MEDIASINK) {
    std::lock_guard lock(mutex_);
    return streamIndex < streams_.size() ? MF_E_UNSUPPORTED_SERVICE : MF_E_INVALIDSTREAMNUMBER;
  }
  if (!(service == GUID_NULL)) return MF_E_UNSUPPORTED_SERVICE;
  if (!(iid == IID_IUnknown || iid == IID_IMFMediaSink)) return E_NOINTERFACE;
  // Each call makes a new sink, whose starting reference belongs to the caller. The pointer is
  // converted to the interface before it is stored as void, because the object's own address need
  // not be the interface's.
  IMFMediaSink* const sink = new (std::nothrow) MediaSink(this);
  if (sink == nullptr) return E_OUTOFMEMORY;
  *object = sink;
  return S_OK;
}

// Looks at the last path component only: "/a.mp4/clip" has its last dot before the last slash and
// is refused, while "/a/Clip.MP4" passes because case is ignored.
bool HasMp4Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot);
  // The character is taken as unsigned because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be in a signed char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mp4";
}

// A personality that honours MF_SINK_WRITER_DISABLE_THROTTLING lets it take the bound off.
standin::Throttle ThrottleAsked(const standin::WriterRules& rules, IMFAttributes* attributes) {
  const standin::AttributeHolder* holder = attributes ? standin::HolderOf(attributes) : nullptr;
  const bool disabled = holder && holder->Snapshot().GetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING).value_or(0) != 0;
  return rules.honoursDisableThrottling && disabled ? standin::Throttle::kNone : standin::Throttle::kShortQueue;
}

}  // namespace

HRESULT MFCreateSinkWriterFromURL(LPCWSTR url, IMFByteStream* byteStream, IMFAttributes* attributes,
                                  IMFSinkWriter** writer) {
  if (const HRESULT gate = EnterOperationWith(
          "MFCreateSinkWriterFromURL",
          [&] { return (url ? standin::ToUtf8(url) : std::string("null")) + (attributes ? ",attributes" : ""); });
      FAILED(gate))
    return gate;
  if (writer == nullptr) return E_POINTER;
  *writer = nullptr;
  // The FFmpeg side is told what to do, never the personality.
  const standin::WriterRules& rules = standin::CurrentWriterRules();
  // COM is looked up for the calling thread, so a caller that initialised it on another thread is
  // refused where the rules require it.
  if (rules.comRequired && standin::ThisThreadCom().count == 0)
    return Refuse("MFCreateSinkWriterFromURL", CO_E_NOTINITIALIZED, "COM is not initialised on the calling thread");
  if (standin::LiveCounts().startups.load() <= 0) return MF_E_NOT_INITIALIZED;
  // The stand-in writes files only, never a caller's byte stream.
  if (url == nullptr || byteStream != nullptr) return E_INVALIDARG;
  const std::string path = standin::ToLinuxPath(url);
  if (!HasMp4Extension(path)) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  // The length is that of the URL as the caller passed it, in UTF-16 units, not of the converted
  // path.
  if (const std::u16string_view name(url); standin::RefusedAsTooLong(name))
    return Refuse("MFCreateSinkWriterFromURL", standin::kNameTooLong,
                  "cannot create " + path + ": the path is " + std::to_string(name.size()) +
                      " characters long, and Windows takes at most " + std::to_string(standin::kLongestShortPath) +
                      " without \\\\?\\");
  // The writer reports through its results; FFmpeg's own messages would reach the host's console.
  static std::once_flag quiet;
  // The log level is one setting for the whole process, so it is set once, by the first writer to
  // get this far.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  // The file is opened first because the MP4 writer works on its descriptor. A failure below
  // destroys atUrl on return.
  std::unique_ptr<standin::UrlFile> atUrl;
  if (const HRESULT opened =
          standin::UrlFile::Open(path, rules.fileCreatedWhenMade, rules.fileSharedForReadAndDelete, &atUrl);
      FAILED(opened))
    return opened;
  std::unique_ptr<standin::Mp4File> file;
  const standin::Mp4Layout layout{.fragmented = rules.fragmentedThenFastStart, .editLists = rules.editLists};
  if (const HRESULT created = standin::Mp4File::Create(atUrl->Descriptor(), layout, &file); FAILED(created))
    return created;
  *writer = new (std::nothrow) SinkWriter(std::move(atUrl), std::move(file), rules.fragmentedThenFastStart, rules,
                                          ThrottleAsked(rules, attributes));
  // The new writer's first reference is the caller's. When memory ran out, *writer is null and the
  // file's owners are destroyed on return.
  return *writer ? S_OK : E_OUTOFMEMORY;
}
