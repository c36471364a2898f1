#include "tests/host/export_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& folder, const std::string& outPath,
            const std::string& errPath) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  int nothing = open("/dev/null", O_RDONLY);
  dup2(nothing, STDIN_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

int WaitFor(pid_t pid, double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ExportProcess::ExportProcess(const std::string& testName) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("wavelark-" + testName + "-XXXXXX")).string();
  folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

ExportProcess::~ExportProcess() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string ExportProcess::BuiltPlugin() {
  return (std::filesystem::path(WAVELARK_EXPORT_PATH).parent_path() / "Wavelark.so").string();
}

bool ExportProcess::PluginBuilt() { return std::filesystem::exists(BuiltPlugin()); }

std::string ExportProcess::PrivatePlugin() {
  std::string copy = Path("Wavelark.so");
  std::filesystem::copy_file(BuiltPlugin(), copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

pid_t ExportProcess::Start(const std::vector<std::string>& args) {
  std::vector<std::string> command{WAVELARK_EXPORT_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return Spawn(command, folder_, Path("stdout.txt"), Path("stderr.txt"));
}

ProcessResult ExportProcess::Wait(pid_t pid, double timeoutSeconds) {
  ProcessResult result;
  result.exitCode = WaitFor(pid, timeoutSeconds);
  result.out = ReadWhole(Path("stdout.txt"));
  result.err = ReadWhole(Path("stderr.txt"));
  return result;
}

ProcessResult ExportProcess::Run(const std::vector<std::string>& args, double timeoutSeconds) {
  return Wait(Start(args), timeoutSeconds);
}

bool RunCommand(const std::vector<std::string>& args, std::string* output) {
  std::string log = (std::filesystem::temp_directory_path() / ("wavelark-command-" + std::to_string(getpid()))).string();
  pid_t pid = Spawn(args, std::string(), log, log + ".err");
  int code = WaitFor(pid, 120.0);
  if (output != nullptr) *output = ReadWhole(log) + ReadWhole(log + ".err");
  std::remove(log.c_str());
  std::remove((log + ".err").c_str());
  return code == 0;
}
