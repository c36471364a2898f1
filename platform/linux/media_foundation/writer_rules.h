#pragma once
// The stand-in writer's two personalities, as one table: what it takes and what it does
// as FFmpeg's encoders can (the default), and as Microsoft documents Windows' in-box AAC
// and H.264 encoders, the sink writer and the MPEG-4 file sink. Each row names its
// source; a row whose Windows value the documentation does not give keeps the FFmpeg
// value and says so.
//
// The personality is the process's (platform/linux/common/platform_personality.h).
#include <cstdint>
#include <span>

#include "standin/mf_interfaces.h"
#include "standin/writer_limits.h"

namespace standin {

enum class RateControl {
  // An average over the whole stream, held close to the bitrate as it goes, with no buffer
  // bound unless the caller's encoding parameters give one: no filler, so the file's
  // bytes are all picture.
  kAverageHeldClose,
  kAverageUnconstrained,  // average bitrate with no buffer bound (the in-box encoder's default)
};

struct WriterRules {
  WriterPersonality personality;
  const char* name;  // "FFmpeg" or "Windows", for messages

  // AAC Encoder (MF_MT_AUDIO_SAMPLES_PER_SECOND): Hz. Empty: every rate FFmpeg's AAC
  // encoder lists.
  std::span<const uint32_t> aacSampleRates;
  // AAC Encoder (MF_MT_AUDIO_NUM_CHANNELS).
  std::span<const uint32_t> aacChannels;
  const char* aacChannelsText;  // the same, for messages
  // AAC Encoder (MF_MT_AUDIO_AVG_BYTES_PER_SECOND): the byte rates taken with 1 or 2
  // channels. Empty: any above 0.
  std::span<const uint32_t> aacBytesPerSecond;
  // AAC Encoder: with 6 channels the byte rates above are multiplied by this.
  uint32_t aacSixChannelByteFactor;

  // H.264 Video Encoder (MF_MT_AVG_BITRATE): the least bitrate taken, bits per second;
  // 0 takes every bitrate, 0 itself meaning the encoder's own quality. A bitrate taken
  // below libx264's least (kMinVideoBitrate) is encoded at that least.
  uint32_t minVideoBitrate;
  // The largest frame, in 16x16 macroblocks. Windows: inferred from the levels the in-box
  // encoder lists (eAVEncH264VLevel ends at 5.2), not stated for the encoder.
  uint64_t maxFrameMacroblocks;
  // The most macroblocks a second (0: no bound). Windows: level 5.2 (ITU-T H.264 Annex A),
  // inferred as above.
  uint64_t maxMacroblocksPerSecond;
  // The highest level and one of its largest frames, for messages: "6.2", "8192x4352".
  const char* highestLevel;
  const char* largestFrame;
  // The level limits above are inferred, not documented.
  bool levelLimitsInferred;

  // IMFSinkWriter::AddStream, IMFSinkWriter::SetInputMediaType: false, the encoders'
  // limits are refused at AddStream (the stand-in's own choice); true, at
  // SetInputMediaType, where Windows looks for an encoder from the input type to the
  // output type and answers encoderRefusal when none takes the pair.
  bool encoderLimitsAtInputType;
  HRESULT encoderRefusal;

  // MF_MT_DEFAULT_STRIDE; Image Stride: RGB24 without the attribute is read bottom row
  // first (Windows: the bitmap header's rule) or top row first (FFmpeg personality).
  bool rgbWithoutStrideBottomUp;

  // H.264 Video Encoder: rate control, B-frames and the entropy coder.
  RateControl rateControl;
  bool bFrames;  // false: none (the in-box default); true: libx264's own choice
  bool cabac;    // false: CAVLC (CABAC is off by default in the in-box encoder)
  // A picture the caller blended halfway between the pictures before and after it, byte
  // by byte in RGB, is encoded as the exact mean of their YUV rather than converted
  // itself (the FFmpeg personality); false, every picture is converted as given (the
  // in-box encoder converts what it is handed).
  bool halfBlendsAveragedInYuv;

  // MF_SINK_WRITER_DISABLE_THROTTLING; IMFSinkWriter::WriteSample: true, the attribute
  // set to 1 lets WriteSample return at once and samples queue without bound; false,
  // WriteSample always waits on a short queue (the FFmpeg personality ignores it).
  // IMFSinkWriter::GetStatistics answers in both; the page does not say when a sample
  // counts as encoded: the stand-in counts it when the encoder takes it, and as processed
  // when its last packet is in the file.
  bool honoursDisableThrottling;

  // MFCreateSinkWriterFromURL: the file is created (emptied) at the URL when the writer
  // is made.
  bool fileCreatedWhenMade;
  // MFCreateSinkWriterFromURL: the share mode of the file at the URL is not documented.
  // false: the writer's alone, no other open, rename or removal while it writes (FFmpeg
  // personality); true: shared for reading and deleting (Wine 10's answer), so a rename
  // or a removal of it goes through while it is written.
  bool fileSharedForReadAndDelete;
  // IUnknown::Release: whether the writer's last Release closes the file is not
  // documented. false: it does; true: the file stays open a while after it (Wine 10's
  // media sink keeps its own reference, and the file, until the process ends).
  bool fileOpenAfterRelease;
  // MFCreateSinkWriterFromURL: "Call CoInitialize(Ex) and MFStartup before calling this
  // function". true: on a thread without COM it gives CO_E_NOTINITIALIZED (the page names
  // no result; COM's own for a thread without it); false: FFmpeg needs no COM.
  bool comRequired;
  // MPEG-4 File Sink; MF_MPEG4SINK_MOOV_BEFORE_MDAT: true, the file grows as synced
  // fragments and becomes fast-start at Finalize (FFmpeg personality, crash-safe); false,
  // it is written in place with 'moov' after 'mdat', unplayable until Finalize.
  bool fragmentedThenFastStart;
  // MPEG-4 File Sink: the Windows sink writes no edit lists.
  bool editLists;
};

}  // namespace standin
