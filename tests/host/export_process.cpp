/*
 * Starts programs as child processes for the tests and collects what they leave behind: exit code,
 * standard output and standard error. A run passes from Start through Spawn, which forks,
 * redirects the streams to files and executes the program, to Wait, which reaps the child and then
 * reads those files. The map from process id to log name links the two, so each started run is
 * collected by one Wait. Between them a test may watch the child through its /proc status to time
 * a signal. The remaining functions change the child's user, run other commands and read results
 * from files or text.
 */
#include "tests/host/export_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

constexpr uid_t kNobody = 65534;

pid_t Spawn(const std::vector<std::string>& args, const std::string& folder, const std::string& outPath,
            const std::string& errPath, const StartOptions& options = {}) {
  int terminal = -1, terminalSide = -1;
  if (options.terminal != nullptr && openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0) return -1;
  // Pending stdio text is written out before the fork, so that the child starts with empty buffers
  // and not with a second copy of the parent's text.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) {
    if (terminalSide >= 0) close(terminalSide);
    // The parent keeps only the controlling side. When the fork failed, the comma expression
    // closes that side and stores -1, so the caller has nothing to close.
    if (options.terminal != nullptr) *options.terminal = pid > 0 ? terminal : (close(terminal), -1);
    return pid;
  }
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, STDOUT_FILENO);
  if (terminalSide >= 0) {
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid makes of the
    // child. The error log opened above stays empty in this branch, as standard error goes to the
    // terminal.
    setsid();
    ioctl(terminalSide, TIOCSCTTY, 0);
    dup2(terminalSide, STDIN_FILENO);
    dup2(terminalSide, STDERR_FILENO);
    close(terminal);
  } else {
    dup2(err, STDERR_FILENO);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
  }
  // A test run from a shell in the background inherits SIGINT ignored; the program under
  // test must meet the signals as a terminal's foreground job does.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  // Runs after the folder change and the opening of the logs, so a setup that gives up the user's
  // rights doesn't affect those steps.
  if (options.setup && !options.setup()) _exit(126);
  // The pointers borrow from args, which lives until execvp replaces the process. A name without a
  // slash, such as ffmpeg, is looked up in PATH.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Polls every 20 ms, since waitpid has no timeout of its own. Past the deadline the child is
// killed and reaped, and the result is -1; a child killed by SIGKILL from elsewhere gives 128 + 9
// = 137 instead.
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

ExportProcess::ExportProcess(const std::string& testName) : scratch_(testName), folder_(scratch_.Path().string()) {}

std::string ExportProcess::BuiltProgram() { return WAVELARK_EXPORT_PATH; }

std::string ExportProcess::BuiltPlugin() {
  return (std::filesystem::path(WAVELARK_EXPORT_PATH).parent_path() / "Wavelark.so").string();
}

bool ExportProcess::PluginBuilt() { return std::filesystem::exists(BuiltPlugin()); }

// Overwriting lets a second call in the same folder put the plug-in back as it was built.
std::string ExportProcess::PrivatePlugin() {
  std::string copy = Path("Wavelark.so");
  std::filesystem::copy_file(BuiltPlugin(), copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

pid_t ExportProcess::Start(const std::vector<std::string>& args, const StartOptions& options) {
  std::vector<std::string> command{options.program.empty() ? std::string(WAVELARK_EXPORT_PATH) : options.program};
  command.insert(command.end(), args.begin(), args.end());
  const std::string out = options.logName.empty() ? "stdout.txt" : options.logName + ".out";
  const std::string err = options.logName.empty() ? "stderr.txt" : options.logName + ".err";
  const pid_t pid = Spawn(command, folder_, Path(out), Path(err), options);
  // Wait finds the log files by this name; an empty one stands for the default names, which
  // unnamed runs in one folder share.
  logs_[pid] = options.logName;
  return pid;
}

ProcessResult ExportProcess::Wait(pid_t pid, double timeoutSeconds) {
  ProcessResult result;
  result.exitCode = WaitFor(pid, timeoutSeconds);
  const std::string name = logs_[pid];
  // The system can give the same process id to a later child, so the entry goes once the run is
  // over.
  logs_.erase(pid);
  result.out = ReadWhole(Path(name.empty() ? "stdout.txt" : name + ".out"));
  result.err = ReadWhole(Path(name.empty() ? "stderr.txt" : name + ".err"));
  return result;
}

ProcessResult ExportProcess::Run(const std::vector<std::string>& args, double timeoutSeconds,
                                 const StartOptions& options) {
  return Wait(Start(args, options), timeoutSeconds);
}

namespace {

// Waits until `done` holds for the process's /proc status lines (name: value); false
// when the process ended first or 20 s went by.
bool WaitForStatus(pid_t pid, const std::function<bool(const std::map<std::string, std::string>&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(status, line);)
      if (const size_t colon = line.find(':'); colon != std::string::npos)
        fields[line.substr(0, colon)] = line.substr(colon + 1);
    // A child that ended keeps its /proc entry as a zombie until Wait reaps it, so a missing file
    // alone would not reveal the end.
    if (fields.empty() || fields["State"].find("zombie") != std::string::npos) return false;
    if (done(fields)) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// The kernel's masks count signals from bit 0: SIGHUP (1) is 0x1, SIGINT (2) is 0x2 and SIGTERM
// (15) is 0x4000, together 0x4003.
unsigned long long SignalBit(int signal) { return 1ull << (signal - 1); }

}  // namespace

bool WaitForStopHandlers(pid_t pid, std::initializer_list<int> signals) {
  unsigned long long wanted = 0;
  for (int signal : signals) wanted |= SignalBit(signal);
  return WaitForStatus(pid, [&](const std::map<std::string, std::string>& fields) {
    // SigCgt is the hexadecimal mask of caught signals. Every wanted bit must be set; further
    // handlers do no harm.
    return fields.count("SigCgt") > 0 && (std::stoull(fields.at("SigCgt"), nullptr, 16) & wanted) == wanted;
  });
}

bool WaitUntilTaken(pid_t pid, int signal) {
  return WaitForStatus(pid, [&](const std::map<std::string, std::string>& fields) {
    // ShdPnd holds signals pending for the whole process, as kill sends them. The bit is also
    // clear before the signal is sent, so call this after kill.
    return fields.count("ShdPnd") > 0 && (std::stoull(fields.at("ShdPnd"), nullptr, 16) & SignalBit(signal)) == 0;
  });
}

bool BecomeChildUser() {
  // The order matters: once setuid has given up root, the groups could no longer be changed.
  return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
}

void HandToChildUser(const std::string& folder) {
  if (geteuid() != 0) return;
  // lchown changes a symbolic link itself and leaves its target's owner alone.
  if (lchown(folder.c_str(), kNobody, kNobody) != 0) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return;
}

bool RunCommand(const std::vector<std::string>& args, std::string* output) {
  // The process id keeps test programs running at the same time apart; calls within one program
  // reuse the name in turn.
  std::string log =
      (std::filesystem::temp_directory_path() / ("wavelark-command-" + std::to_string(getpid()))).string();
  pid_t pid = Spawn(args, std::string(), log, log + ".err");
  int code = WaitFor(pid, 120.0);
  if (output != nullptr) *output = ReadWhole(log) + ReadWhole(log + ".err");
  std::remove(log.c_str());
  std::remove((log + ".err").c_str());
  return code == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Searches for " fps, " only after the timeline label, so an earlier rate is not taken. From
// "timeline  25.000 fps, 50 frames" it reads 50. A missing label carries npos through to the -1
// return.
int32_t TimelineFrames(const std::string& out) {
  const size_t line = out.find("timeline  ");
  const size_t at = line == std::string::npos ? line : out.find(" fps, ", line);
  int32_t frames = -1;
  if (at == std::string::npos || std::sscanf(out.c_str() + at, " fps, %d frames", &frames) != 1) return -1;
  return frames;
}
