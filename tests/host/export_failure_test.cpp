// The cause the line after a failed export names, from what the writer reported it met:
// a full disk, a character the file system does not take, a file past the size limit
// only while one is set; a failure the writer did not explain is not given one of those.
#include "host/report/export_failure.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/writer_report.h"
#include "tests/support/scratch_folder.h"

namespace {

TEST(ExportFailure, TheCauseIsWhatTheWriterReported) {
  ScratchFolder scratch;
  const std::string folder = scratch.Path().string();
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct Case {
    std::vector<std::string> reasons;
    rlim_t sizeLimit;
    std::string cause;
  };
  const rlim_t kNone = before.rlim_max;
  for (const Case& c :
       {Case{{standin::kDiskFullReason}, kNone, "the disk is full (" + folder + ")"},
        Case{{"input/output error", standin::kNameRefusedReason},
             kNone,
             "the file system of " + folder + " does not take a character of the name a:b.mp4"},
        Case{{standin::kFileTooLargeReason}, 1 << 20, "the file reached the size limit of 1048576 bytes (ulimit -f)"},
        Case{{}, 1 << 20, "writing " + folder + "/a:b.mp4 failed"},
        Case{{"input/output error"}, 1 << 20, "writing " + folder + "/a:b.mp4 failed"}}) {
    SCOPED_TRACE(c.cause);
    rlimit limit{c.sizeLimit, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    FailedExport failed;
    failed.target = folder + "/a:b.mp4";
    failed.writingBegan = true;
    failed.writerReasons = c.reasons;
    const std::string line = ExplainFailedExport(failed);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(line, c.cause + "; nothing was written to " + failed.target);
  }
}

}  // namespace
