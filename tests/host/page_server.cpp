/*
 * Answers HTTP requests one at a time on a background thread while the test's own thread waits for
 * a report. The constructor opens the listener and starts Serve, which accepts a connection, lets
 * Answer read and reply, and closes it. Reports pass between the threads under mutex_, with
 * reported_ waking the waiter, and the atomic stopping_ ends the loop.
 */
#include "tests/host/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung up
// into an error return instead of a SIGPIPE that would end the test process.
void SendAll(int connection, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// The name has to be given in lower case, since the search runs on a lowered copy. The value is
// cut from the original at the same offset and keeps its case.
std::string Header(const std::string& request, const std::string& name) {
  std::string lower = request;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  // Steps over the line break, the name and the colon: 8 characters for "range".
  at += name.size() + 3;
  size_t end = request.find("\r\n", at);
  std::string value = request.substr(at, end - at);
  while (!value.empty() && value.front() == ' ') value.erase(value.begin());
  return value;
}

}  // namespace

PageServer::PageServer(std::string page, std::string videoPath)
    : page_(std::move(page)), videoPath_(std::move(videoPath)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one; getsockname below reads back which.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  // Started last, once the listener is ready; after a failure above there is no thread to join.
  thread_ = std::thread([this] { Serve(); });
}

PageServer::~PageServer() {
  // The order matters: the thread has to be gone before the listener it polls is closed.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::string PageServer::WaitForReport(double timeoutSeconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before waiting, so a report that came in earlier is returned at once.
  // It stays in the list, and a second call returns the same one.
  reported_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [this] { return !reports_.empty(); });
  return reports_.empty() ? std::string() : reports_.front();
}

void PageServer::Serve() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    // The timeout of 100 ms bounds how long an idle server takes to notice stopping_.
    if (poll(&wait, 1, 100) <= 0) continue;
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void PageServer::Answer(int connection) {
  std::string request;
  char buffer[4096];
  // Reads up to the blank line that ends the headers. The two seconds apply to each wait, not to
  // the whole request.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd wait{connection, POLLIN, 0};
    if (poll(&wait, 1, 2000) <= 0) return;
    ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  // In "GET /video.mp4 HTTP/1.1" the path starts at 4 and the next space is at 14, which leaves 10
  // characters.
  size_t pathStart = request.find(' ') + 1;
  std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
  if (path.rfind("/report?", 0) == 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Drops the 8 characters of "/report?" and keeps the query as sent, with no
      // percent-decoding.
      reports_.push_back(path.substr(8));
    }
    reported_.notify_all();
    SendAll(connection, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    return;
  }
  if (path == "/") {
    SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                            std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_);
    return;
  }
  if (path != "/video.mp4") {
    SendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  std::ifstream in(videoPath_, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string file = whole.str();
  size_t first = 0, last = file.size() - 1;
  std::string range = Header(request, "range");
  bool partial = false;
  unsigned long long a = 0, b = 0;
  // The closed form is tried first because the open pattern would match it as well and lose the
  // end. For a file of 500 bytes, "bytes=0-1023" is cut to 0-499.
  if (std::sscanf(range.c_str(), "bytes=%llu-%llu", &a, &b) == 2) {
    first = a;
    last = std::min<size_t>(b, file.size() - 1);
    partial = true;
  } else if (std::sscanf(range.c_str(), "bytes=%llu-", &a) == 1) {
    first = a;
    partial = true;
  }
  if (first > last || first >= file.size()) {
    SendAll(connection, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(file.size()) +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  std::string head = partial ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                                   std::to_string(last) + "/" + std::to_string(file.size()) + "\r\n"
                             : std::string("HTTP/1.1 200 OK\r\n");
  // Both ends of a range are included, so bytes 100-199 make a length of 100.
  head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(last - first + 1) +
          "\r\nConnection: close\r\n\r\n";
  SendAll(connection, head + file.substr(first, last - first + 1));
}
