#pragma once
// A libavfilter graph that carries decoded pictures through a PicturePlan's chain.
#include <memory>
#include <string>

#include "host/input/ffmpeg_handles.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

class PictureFilter {
 public:
  // Builds the chain for pictures like this one, stamped in timeBase.
  bool Start(const AVFrame& like, AVRational timeBase, const std::string& filters);
  bool started() const { return graph_ != nullptr; }
  // Forgets every picture inside; the next Start builds afresh (after a seek).
  void Reset();

  // Adds a reference of its own to the picture; null ends the stream.
  bool Push(AVFrame* picture);
  // 0 with a BGR24 picture, AVERROR(EAGAIN) when it needs more, AVERROR_EOF at the end.
  int Pull(AVFrame* picture);
  // The time base of the pictures Pull gives.
  AVRational outputTimeBase() const;

 private:
  struct GraphFreer {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
  };
  std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
};
