/*
 * Formats the job's picture and sound fields and the plan's rate, frame count and bitrates as one
 * line.
 */
#include "host/report/writer_settings.h"

#include <cstdio>

#include "encoder/encode_plan.h"

std::string DescribeWriterSettings(const OutputJob& job, const EncodePlan& plan) {
  char text[256];
  // The plan holds sound in bytes per second: 16000 prints as 128 kbit/s.
  std::snprintf(text, sizeof text,
                "H.264 %dx%d at %d/%d fps, %d frames, %.0f kbit/s; AAC %d Hz, %d channels, %.0f kbit/s", job.width,
                job.height, plan.targetRate.numerator, plan.targetRate.denominator, plan.outputFrameCount,
                plan.videoBitrate / 1000.0, job.audioRate, job.audioChannels, plan.aacBytesPerSecond * 8 / 1000.0);
  return text;
}
