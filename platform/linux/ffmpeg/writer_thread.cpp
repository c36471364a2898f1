#include "platform/linux/ffmpeg/writer_thread.h"

namespace standin {

std::atomic<int>& LiveWriterThreadCount() {
  static std::atomic<int> count{0};  // nothing to destroy when the library unloads
  return count;
}

}  // namespace standin
