#pragma once
// What the stand-in's writer reports of its failures with the user's file
// (standin/writer_report.h), heard on a file of this process's own: the cause as the
// writer met it, before the plug-in removed what it wrote.
#include <string>
#include <vector>

class WriterFailureReport {
 public:
  WriterFailureReport() = default;
  ~WriterFailureReport();
  WriterFailureReport(const WriterFailureReport&) = delete;
  WriterFailureReport& operator=(const WriterFailureReport&) = delete;

  // Before the plug-in is loaded: makes the file and names it to the writer. Where it
  // cannot be made nothing is heard, and the causes are judged from the disk alone.
  void Listen();
  // The reasons heard so far, oldest first.
  std::vector<std::string> Reasons() const;

 private:
  int fd_ = -1;
};
