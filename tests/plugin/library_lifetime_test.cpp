// The loader glue of the entry file, in a probe library whose PluginEntry reports what
// it is called with: load, unload while the process lives on, and process end, each in
// a child process of its own.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Runs `scenario` in a child whose standard output comes back as lines; the child
// ends by returning from `scenario` into exit(0).
std::vector<std::string> InChild(const std::function<void()>& scenario) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {"no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    scenario();
    std::exit(0);
  }
  close(pipeEnds[1]);
  std::string output;
  char chunk[256];
  for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) output.append(chunk, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<std::string> lines = Lines(output);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lines.push_back("child failed");
  return lines;
}

void* Load() {
  void* library = dlopen(WAVELARK_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!library) std::_Exit(3);
  return library;
}

void Unload(void* library) {
  if (dlclose(library) != 0) std::_Exit(4);
}

TEST(LibraryLifetime, UnloadWhileTheProcessLivesOnPassesNoReserved) {
  const auto lines = InChild([] {
    Unload(Load());
    // Straight out, so that nothing of the process end can report.
    std::_Exit(0);
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], StartsWith("attach "));
  // The module instance names the library itself, in the Windows form.
  EXPECT_THAT(lines[0], EndsWith("\\lifetime_probe.so"));
  EXPECT_EQ(lines[1], "detach unloaded");
}

TEST(LibraryLifetime, ProcessEndPassesAReserved) {
  EXPECT_THAT(InChild([] { Load(); }), ElementsAre(StartsWith("attach "), "detach ending"));
}

TEST(LibraryLifetime, OnlyTheLastCloseUnloads) {
  EXPECT_THAT(InChild([] {
                void* first = Load();
                Load();
                Unload(first);
              }),
              ElementsAre(StartsWith("attach "), "detach ending"));
}

TEST(LibraryLifetime, AReloadedLibraryTellsUnloadFromEndAgain) {
  EXPECT_THAT(InChild([] {
                Unload(Load());
                Load();
              }),
              ElementsAre(StartsWith("attach "), "detach unloaded", StartsWith("attach "), "detach ending"));
}

}  // namespace
