/*
 * Plays exported MP4 files in a real headless Chromium and checks what the browser itself says
 * about them. A test runs the exporter in its own ExportProcess, then a local PageServer hands out
 * a page with a video element and the file. The page's script sends back one report as a query
 * string, which is split into a map for the checks. The server has to listen before the browser
 * starts, and the browser is stopped before its report is judged. One test takes a finished
 * export, the other the partial file of a killed one.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "tests/host/export_process.h"
#include "tests/host/media_probe.h"
#include "tests/host/page_server.h"

namespace {

// Plays the file and reports once it has played to its end, or on the first error.
constexpr char kPage[] = R"(<!doctype html>
<html><body>
<video id="v" src="/video.mp4" muted autoplay playsinline></video>
<script>
const v = document.getElementById('v');
let sent = false;
function report(text) { if (!sent) { sent = true; fetch('/report?' + text); } }
v.addEventListener('error', () => report('error=' + (v.error ? v.error.code : 0)));
v.addEventListener('ended', () => {
  const q = v.getVideoPlaybackQuality();
  report('ended=1&duration=' + v.duration + '&width=' + v.videoWidth + '&height=' + v.videoHeight +
         '&time=' + v.currentTime + '&frames=' + q.totalVideoFrames);
});
v.play().catch(e => report('playerror=' + encodeURIComponent(e.message)));
setTimeout(() => report('stalled=' + v.currentTime + '&state=' + v.readyState), 45000);
</script>
</body></html>
)";

// Splits at '&', then at the first '='. "ended=1&width=320" gives ended -> 1 and width -> 320; a
// piece without '=' becomes a key with an empty value, and a repeated key keeps its last value.
// Percent escapes stay as they came.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
  std::map<std::string, std::string> values;
  std::stringstream in(query);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    size_t equals = pair.find('=');
    values[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
  }
  return values;
}

// The parent returns at once with the child's pid; the child either becomes the browser or exits,
// and never runs on into the test.
pid_t StartBrowser(const std::string& profile, const std::string& url) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<std::string> args{"chromium",
                                "--headless",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--autoplay-policy=no-user-gesture-required",
                                "--user-data-dir=" + profile};
  // Chromium does not start as root with its sandbox on.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back(url);
  // These pointers lead into the strings of args, so args must not change between here and execvp.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  freopen("/dev/null", "w", stdout);
  freopen("/dev/null", "w", stderr);
  // A process group of its own lets StopBrowser signal the browser's helpers along with it and
  // spare the test runner.
  setpgid(0, 0);
  execvp(argv[0], argv.data());
  // Reached only if execvp fails. _exit skips the exit handlers and unflushed buffers that fork
  // copied from the test process.
  _exit(127);
}

void StopBrowser(pid_t pid) {
  // The browser runs as a group of processes; its leader heads that group.
  kill(-pid, SIGTERM);
  // 50 polls of 100 ms give the browser about 5 s to leave by itself; a successful waitpid also
  // reaps it.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Serves `file` to headless Chromium and hands back what the page reported.
std::map<std::string, std::string> PlayInChromium(const ExportProcess& run, const std::string& file) {
  PageServer server(kPage, file);
  EXPECT_TRUE(server.listening());
  pid_t browser = StartBrowser(run.Path("profile"), "http://127.0.0.1:" + std::to_string(server.port()) + "/");
  // Longer than the 45 s after which the page reports a stall, so a stuck playback still arrives
  // as a report with its position and not as an empty string.
  std::string report = server.WaitForReport(90.0);
  StopBrowser(browser);
  EXPECT_FALSE(report.empty()) << "the page never reported";
  std::map<std::string, std::string> values = ParseQuery(report);
  // The raw text is kept beside the parsed values so that a failed check can print all the page
  // said.
  values["report"] = report;
  return values;
}

TEST(BrowserPlayback, HeadlessChromiumPlaysTheFileToItsEnd) {
  REQUIRE_PLUGIN();
  if (!RunCommand({"chromium", "--version"})) GTEST_SKIP() << "chromium is not installed";
  ExportProcess run("browser");
  ProcessResult exported =
      run.Run({"--plugin", run.PrivatePlugin(), "--size", "320x240", "--seconds", "3", "-o", "play.mp4"});
  ASSERT_EQ(exported.exitCode, 0) << exported.out << exported.err;

  std::map<std::string, std::string> values = PlayInChromium(run, run.Path("play.mp4"));
  const std::string& report = values["report"];
  ASSERT_EQ(values.count("ended"), 1u) << report;
  EXPECT_NEAR(std::atof(values["duration"].c_str()), 3.0, 0.05) << report;
  EXPECT_NEAR(std::atof(values["time"].c_str()), 3.0, 0.05) << report;
  EXPECT_EQ(values["width"], "320") << report;
  EXPECT_EQ(values["height"], "240") << report;
  // 3 s at the default 30 fps are 90 frames; the bound leaves room for frames a loaded machine
  // does not count.
  EXPECT_GT(std::atoi(values["frames"].c_str()), 60) << report;
}

// What SIGKILL leaves of an export, its partial file, plays in a browser to its end:
// as far as its last whole fragment, which decoding it says.
TEST(BrowserPlayback, HeadlessChromiumPlaysAPartialFileLeftBySigkillToItsEnd) {
  REQUIRE_PLUGIN();
  if (!RunCommand({"chromium", "--version"})) GTEST_SKIP() << "chromium is not installed";
  ExportProcess run("browser-killed");
  const pid_t exporter =
      run.Start({"--plugin", run.PrivatePlugin(), "--size", "320x240", "--seconds", "120", "-o", "killed.mp4"});
  const std::string partial = run.Path("killed.partial.mp4");
  // Killed once a few seconds of fragments are on the disk.
  for (int k = 0; k < 600 && !(std::filesystem::exists(partial) && std::filesystem::file_size(partial) > 400'000); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(kill(exporter, SIGKILL), 0);
  const ProcessResult ended = run.Wait(exporter);
  // 128 plus the signal number shows that the exporter died of the kill. Had it finished first,
  // the partial file would prove nothing.
  ASSERT_EQ(ended.exitCode, 128 + SIGKILL);
  ASSERT_FALSE(std::filesystem::exists(run.Path("killed.mp4")));
  const DecodedMedia decoded = DecodeMedia(partial);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  // The built-in timeline runs at 30 fps by default, so 150 decoded frames mean 5.0 s, and the
  // browser must then end near 5.0 s.
  const double seconds = double(decoded.frameTimes.size()) / 30.0;
  ASSERT_GT(seconds, 2.0);

  std::map<std::string, std::string> values = PlayInChromium(run, partial);
  const std::string& report = values["report"];
  ASSERT_EQ(values.count("ended"), 1u) << report;
  EXPECT_NEAR(std::atof(values["time"].c_str()), seconds, 0.1) << report;
  EXPECT_EQ(values["width"], "320") << report;
  EXPECT_GT(std::atoi(values["frames"].c_str()), int(seconds * 30) - 10) << report;
}

}  // namespace
