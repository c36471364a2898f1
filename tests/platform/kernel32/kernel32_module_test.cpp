// GetModuleFileNameW of the stand-in: the path of the module that holds an address,
// in the Windows form, cut to the buffer like Windows.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/fault_control.h"
#include "platform/testing/module_path_control.h"
#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;

// Swaps the separators and adds no drive letter: /ab/cd.so becomes \ab\cd.so.
std::u16string WindowsForm(const std::string& linuxPath) {
  std::u16string path = standin::FromUtf8(linuxPath);
  std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

// The buffer starts uninitialised, and its text is measured up to the first null. The size check
// therefore shows both that the path is terminated and that the returned length leaves the null
// out.
std::u16string PathOf(HMODULE module) {
  char16_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  EXPECT_EQ(std::u16string(buffer).size(), length);
  return std::u16string(buffer, length);
}

class ModuleFileName : public FreshStateTest {
 protected:
  // Loads from a copy, so the test knows the library's full path. The folder's name has a space
  // and letters beyond ASCII, which the path must carry through the turn to UTF-16.
  void SetUp() override {
    folder = scratch.Path() / "ぽむな plug-ins";
    fs::create_directory(folder);
    fs::copy_file(MODULE_PROBE_PATH, folder / "probe.so");
  }
  ScratchFolder scratch;
  fs::path folder;
};

// Lets a unique_ptr own the dlopen handle, so the library is closed even when an assertion leaves
// the test early.
struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};

TEST_F(ModuleFileName, NamesTheLibraryThatHoldsTheAddress) {
  const std::unique_ptr<void, LibraryCloser> library(dlopen((folder / "probe.so").c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_TRUE(library);
  void* function = dlsym(library.get(), "ModuleProbe");
  ASSERT_NE(function, nullptr);
  // dladdr gives the address the library is loaded at. That base and an address inside the code
  // must both lead to the same file.
  Dl_info info{};
  ASSERT_NE(dladdr(function, &info), 0);
  const std::u16string expected = WindowsForm((folder / "probe.so").string());
  EXPECT_EQ(PathOf(static_cast<HMODULE>(function)), expected);
  EXPECT_EQ(PathOf(static_cast<HMODULE>(info.dli_fbase)), expected);
}

TEST_F(ModuleFileName, ALibraryOpenedByARelativeNameStillGetsItsFullPath) {
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const std::unique_ptr<void, LibraryCloser> library(dlopen("./probe.so", RTLD_NOW | RTLD_LOCAL));
  // Put back before the assertion, so a failure does not leave the process in the scratch folder.
  // By the time the path is asked for, ./probe.so no longer resolves from the current folder.
  fs::current_path(before);
  ASSERT_TRUE(library);
  EXPECT_EQ(PathOf(static_cast<HMODULE>(dlsym(library.get(), "ModuleProbe"))),
            WindowsForm((folder / "probe.so").string()));
}

TEST_F(ModuleFileName, NullIsTheProgram) {
  EXPECT_EQ(PathOf(nullptr), WindowsForm(fs::read_symlink("/proc/self/exe").string()));
  // A static object lies in the program's own image, so its address must name the same file as
  // null does.
  static int inProgram;
  EXPECT_EQ(PathOf(reinterpret_cast<HMODULE>(&inProgram)), PathOf(nullptr));
}

TEST_F(ModuleFileName, AnAddressInNoModuleOrAFailedCallGivesNothing) {
  const auto heap = std::make_unique<int>(0);
  // Filled with text beforehand, so the checks show that a failed call empties the buffer as well
  // as returning 0.
  char16_t buffer[8] = u"junk";
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(heap.get()), buffer, 8), 0u);
  EXPECT_EQ(buffer[0], u'\0');
  control::FailCall("GetModuleFileNameW", 1, E_FAIL);
  buffer[0] = u'j';
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 8), 0u);
  EXPECT_EQ(buffer[0], u'\0');
}

// The path has 9 characters. A buffer of 5 takes 4 of them and the null, and the call returns the
// buffer size, 5. A buffer of 10 holds everything and the call returns the length, 9. With size 0
// nothing may be written, so the mark stays.
TEST_F(ModuleFileName, IsCutToTheBufferLikeWindows) {
  control::SetModulePath("/ab/cd.so");
  char16_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
  EXPECT_EQ(std::u16string(buffer), u"\\ab\\");
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 10), 9u);
  EXPECT_EQ(std::u16string(buffer), u"\\ab\\cd.so");
  buffer[0] = u'#';
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);
  EXPECT_EQ(buffer[0], u'#');
}

TEST_F(ModuleFileName, TheControlPointsEveryModuleElsewhereUntilCleared) {
  // Taken before the control is set, to show at the end that clearing it brings the real path
  // back.
  const std::u16string real = PathOf(nullptr);
  control::SetModulePath("/tmp/settings test/Wavelark.so");
  EXPECT_EQ(PathOf(nullptr), u"\\tmp\\settings test\\Wavelark.so");
  EXPECT_EQ(PathOf(reinterpret_cast<HMODULE>(&PathOf)), u"\\tmp\\settings test\\Wavelark.so");
  control::ClearModulePath();
  EXPECT_EQ(PathOf(nullptr), real);
}

}  // namespace
