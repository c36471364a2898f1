#pragma once
// A small HTTP server on 127.0.0.1 for the browser check: serves a page and one file
// (with byte ranges, as media players ask for them) and records what the page reports.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PageServer {
 public:
  // "/" answers page; "/video.mp4" the file at videoPath; "/report?..." is recorded.
  PageServer(std::string page, std::string videoPath);
  ~PageServer();

  int port() const { return port_; }
  bool listening() const { return listener_ >= 0; }
  // The query of the first report to arrive within timeoutSeconds, or empty.
  std::string WaitForReport(double timeoutSeconds);

 private:
  void Serve();
  void Answer(int connection);

  std::string page_;
  std::string videoPath_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable reported_;
  std::vector<std::string> reports_;
  std::thread thread_;
};
