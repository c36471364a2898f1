#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "host/report/output_target.h"
#include "tests/host/export_process.h"
#include "tests/host/media_probe.h"

namespace {

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Under a limit of its address space an export of 1080p either fits and writes a whole
// file, or ends with 1 and says that memory ran out, whether the encoders failed to open
// or failed while encoding. Which limits fit depends on the processors, over which
// libx264 spreads its threads; none may crash or give a code for a reason.
TEST(WavelarkExportMemory, EachLimitEndsInAWholeFileOrInNotEnoughMemory) {
  REQUIRE_PLUGIN();
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory is larger than every limit here";
  ExportProcess run("memory");
  const std::string plugin = run.PrivatePlugin();
  for (const rlim_t mebibytes : {400, 600, 800, 1000, 1200, 1400, 1600}) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
    StartOptions limited;
    limited.setup = [mebibytes] {
      const rlimit limit{mebibytes << 20, mebibytes << 20};
      return setrlimit(RLIMIT_AS, &limit) == 0;
    };
    const std::string output = run.Path(std::to_string(mebibytes) + ".mp4");
    ProcessResult r = run.Run({"--plugin", plugin, "--seconds", "2", "-o", output}, 120.0, limited);
    ASSERT_THAT(r.exitCode, ::testing::AnyOf(0, 1)) << r.err;
    if (mebibytes == 400) {
      EXPECT_EQ(r.exitCode, 1) << "1080p does not fit in 400 MiB even on one processor";
    }
    EXPECT_EQ(r.err.find("error 0x"), std::string::npos) << r.err;
    EXPECT_EQ(FileSize(PartialPathFor(output)), -1) << r.err;
    if (r.exitCode == 0) {
      DecodedMedia media = DecodeMedia(output);
      ASSERT_TRUE(media.ok) << media.error;
      EXPECT_EQ(media.frameTimes.size(), 60u);
      continue;
    }
    EXPECT_NE(r.err.find("\nwavelark-export: not enough memory: the process may use " + std::to_string(mebibytes) +
                         " MiB (ulimit -v)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(FileSize(output), -1);
  }
}

}  // namespace
