// DescribeSettings without memory: this program replaces the global allocator so that
// a test can make every allocation fail for the length of one call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "settings/describe_settings.h"
#include "settings/export_settings.h"
#include "settings/wide_text_types.h"

namespace {
bool failAllocations = false;
}  // namespace

void* operator new(std::size_t size) {
  if (failAllocations) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// GCC sees the malloc inside operator new above and the free here and takes them for a
// mismatch; they are the matching pair of this replacement allocator.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

TEST(DescribeSettings, WithoutMemoryGivesTheEmptyTextInsteadOfThrowing) {
  ExportSettings = {.UseCustomFPS = true};
  EXPECT_EQ(WideView(DescribeSettings()), WL_TEXT("画質:80 音声:128kbps FPS:30"));
  failAllocations = true;
  const WCHAR* summary = DescribeSettings();
  failAllocations = false;
  EXPECT_EQ(WideView(summary), WL_TEXT(""));
  EXPECT_EQ(WideView(DescribeSettings()), WL_TEXT("画質:80 音声:128kbps FPS:30"));
  ExportSettings = {};
}

}  // namespace
