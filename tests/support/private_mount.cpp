/*
 * Forks a child that takes a mount namespace of its own and runs the body there. Its exit status
 * is all the parent learns, and becomes a skip, a failure or a pass.
 */
#include "tests/support/private_mount.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The child's exit statuses.
constexpr int kAllWell = 0;
constexpr int kExpectationFailed = 1;
constexpr int kNoMount = 2;

}  // namespace

void InPrivateMountNamespace(const std::function<bool()>& body) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  // Output still buffered would be copied into the child and printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without MS_PRIVATE a shared root would pass the child's mounts on.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kNoMount);
    const bool mounted = body();
    std::fflush(nullptr);
    _exit(!mounted ? kNoMount : ::testing::Test::HasFailure() ? kExpectationFailed : kAllWell);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), kAllWell);
}
