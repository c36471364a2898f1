// wavelark-export --check-windows: one line a limit of Windows' encoders, the plug-in's
// own set-up under the Windows personality, and the exit code; nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/export_process.h"

namespace {

// Runs the exporter once for each row of a table and compares its exit code and printed lines with
// the row. The checks are EXPECTs, so one failing row doesn't keep the later ones from running.
TEST(WindowsCheck, SaysForEachLimitWhetherWindowsTakesTheJobAndWhatToChange) {
  REQUIRE_PLUGIN();
  struct Row {
    const char* what;
    std::vector<std::string> args;
    // 0 when every limit is met; a single "no" line makes it 1, even beside "ok" lines.
    int exitCode;
    std::vector<std::string> lines;  // each somewhere in the output
  };
  // The picture limits count macroblocks of 16x16 pixels. 4096x2320 is 256 x 145 = 37120, over
  // level 5.2's 36864 a picture. 3840x2160 is 240 x 135 = 32400, which fits, but 120 fps makes
  // 3888000 a second against 2073600, and 2073600 / 32400 gives the 64 fps in the message. The
  // six-channel bit rates are six times the 96, 128, 160 and 192 kbps of the other rows, so 128
  // kbps passes in the first row and fails there.
  const Row rows[] = {
      {"a job Windows takes",
       {"--size", "1920x1080"},
       0,
       {"  ok  sound at 48000 Hz", "  ok  AAC 128 kbps", "  ok  picture 1920x1080 at 30/1 fps",
        "own set-up, as on Windows: Windows' encoders would accept this"}},
      {"AAC at 320 kbps",
       {"--set", "AudioBitrate=320"},
       1,
       {"  no  AAC 320 kbps: Windows' AAC encoder takes at most 192 kbps (96, 128, 160 or 192); set AudioBitrate=192",
        "  ok  sound at 48000 Hz", "own set-up, as on Windows: refused, with the set-up message"}},
      {"AAC at 320 kbps for this run alone",
       {"--audio-bitrate", "320"},
       1,
       {"  no  AAC 320 kbps: Windows' AAC encoder takes at most 192 kbps",
        "own set-up, as on Windows: refused, with the set-up message"}},
      {"22,050 Hz in three channels",
       {"--audio-rate", "22050", "--channels", "3"},
       1,
       {"  no  sound at 22050 Hz: Windows' AAC encoder takes 44100, 48000 Hz; the writer does not resample: use "
        "--audio-rate 48000",
        "  no  sound in 3 channels: Windows' AAC encoder takes 1, 2 or 6 channels (6 from Windows 10 on); use "
        "--channels 2"}},
      {"six channels",
       {"--channels", "6"},
       1,
       {"  ok  sound in 6 channels",
        "  no  AAC 128 kbps with 6 channels: Windows' AAC encoder takes 576, 768, 960 or "
        "1152 kbps with 6 channels"}},
      {"past level 5.2", {"--size", "4096x2320"}, 1, {"  no  picture 4096x2320: that is 37120 macroblocks"}},
      {"past level 5.2's macroblock rate",
       {"--size", "3840x2160", "--rate", "120"},
       1,
       {"  ok  picture 3840x2160: ", "  no  picture 3840x2160 at 120/1 fps: that is 3888000 macroblocks a second",
        "at most 64 fps at this size"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ExportProcess run("windows-check");
    // No length or output named: a --set beside --check-windows is judged, not just stored.
    std::vector<std::string> args = {"--plugin", run.PrivatePlugin(), "--check-windows"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ProcessResult result = run.Run(args);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
    // A plain substring search of standard output: order isn't checked, a row may give just the
    // start of a line, and extra lines pass.
    for (const std::string& line : row.lines) EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
    // Checked for accepted jobs too, since exit code 0 here reports a verdict, not an export.
    EXPECT_FALSE(std::filesystem::exists(run.Path("wavelark-out.mp4")));
  }
}

}  // namespace
