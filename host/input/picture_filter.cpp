/*
 * Runs decoded pictures through a libavfilter graph made of a buffer source, the given chain and a
 * buffer sink. Start must succeed before Push, Pull or outputTimeBase, because they use the source
 * and sink without a check and both are null after Reset. A failed Start leaves the object reset.
 */
#include "host/input/picture_filter.h"

#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

bool PictureFilter::Start(const AVFrame& like, AVRational timeBase, const std::string& filters) {
  Reset();
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) return false;
  // The graph is built again after every seek; a pool of threads for each one cost
  // more than the conversion it would share out (a second for a dozen seeks).
  graph_->nb_threads = 1;
  // An unstated aspect has a zero numerator; it is passed on as square pixels.
  AVRational aspect = like.sample_aspect_ratio.num > 0 ? like.sample_aspect_ratio : AVRational{1, 1};
  char args[256];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", like.width,
                like.height, like.format, timeBase.num, timeBase.den, aspect.num, aspect.den);
  if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_.get()) < 0 ||
      avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_.get()) <
          0) {
    Reset();
    return false;
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  bool built = outputs != nullptr && inputs != nullptr;
  if (built) {
    // The names are seen from the chain's side: our source's output feeds its "in", and its "out"
    // feeds our sink. They are copied because avfilter_inout_free frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    built = avfilter_graph_parse_ptr(graph_.get(), filters.c_str(), &inputs, &outputs, nullptr) >= 0 &&
            avfilter_graph_config(graph_.get(), nullptr) >= 0;
  }
  // Parsing may leave unlinked ends in either list, so both are freed on success and failure
  // alike.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!built) Reset();
  return built;
}

void PictureFilter::Reset() {
  // The graph owns both filter contexts, so the pointers must not outlive it.
  graph_.reset();
  source_ = nullptr;
  sink_ = nullptr;
}

bool PictureFilter::Push(AVFrame* picture) {
  return av_buffersrc_add_frame_flags(source_, picture, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

int PictureFilter::Pull(AVFrame* picture) { return av_buffersink_get_frame(sink_, picture); }

AVRational PictureFilter::outputTimeBase() const { return av_buffersink_get_time_base(sink_); }
