/*
 * Checks how the words of a command line turn into export options, by calling the parser directly
 * instead of starting the program. The tests go through Parse, which puts a program name in front
 * and returns the outcome: an accepted line has run set and its options are compared field by
 * field, while a refused one has run unset, a usage exit code and a message. The larger tests are
 * tables walked by one loop, so a new rule usually means a new row. Files are looked at on disk
 * during parsing, so /etc/hostname serves as an input that exists and can be read; it does not
 * have to be media, but the machine must have it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <string>
#include <vector>

#include "host/cli/export_options.h"
#include "tests/support/scratch_folder.h"

namespace {

// Takes its words by value so that it can add the program name to its own copy. The strings behind
// argv are gone once the caller holds the outcome, so whatever the parser keeps of them has to be
// copied into OptionsOutcome.
OptionsOutcome Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "wavelark-export");
  // The pointers are collected only after the insertion above, which may move the strings and
  // would leave earlier pointers dangling. No null pointer follows the last word, unlike main's
  // argv, so the count passed along is the only end the parser has.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseExportOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ExportOptions, DefaultsAreTenSecondsOfFullHdAt30) {
  OptionsOutcome o = Parse({});
  // A refused line stops the test here with the parser's reason, before options that were perhaps
  // not filled in are compared.
  ASSERT_TRUE(o.run) << o.message;
  const SourceOptions& s = o.options.source;
  EXPECT_TRUE(s.inputPath.empty());
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  EXPECT_EQ(s.rate, 30);
  EXPECT_EQ(s.scale, 1);
  // Ten seconds at 30/1 is 300 frames, so changing either the default length or the default rate
  // changes this number.
  EXPECT_EQ(s.frameCount, 300);
  EXPECT_EQ(o.options.outputPath, "wavelark-out.mp4");
  EXPECT_TRUE(o.options.pluginPath.empty());
}

TEST(ExportOptions, TimelineShapes) {
  struct Case {
    std::vector<std::string> args;
    // The frame rate is the fraction rate/scale, as in 30000/1001. An audioRate or channels of 0
    // is what the options hold when the line does not give them.
    int32_t width, height, rate, scale, frames, audioRate, channels;
  };
  // Frames are seconds times rate/scale, rounded: 60 s at 30000/1001 is 1798.2, so 1798; 0.05 s at
  // 30 is 1.5, so 2; 0.049 s is 1.47, so 1. A timeline has at least one frame: 0.01 s is 0.3 of a
  // frame and still gives 1. Without a length the ten seconds apply at the given rate, so 23.976
  // gives 239.76, rounded to 240. A decimal that is no NTSC rate becomes a fraction in lowest
  // terms, 12.5 being 25/2.
  const Case cases[] = {
      {{"--size", "640x360", "--rate", "30000/1001", "--seconds", "60"}, 640, 360, 30000, 1001, 1798, 0, 0},
      {{"--rate", "24", "--frames", "7"}, 1920, 1080, 24, 1, 7, 0, 0},
      {{"--rate", "60"}, 1920, 1080, 60, 1, 600, 0, 0},
      {{"--seconds", "0.01"}, 1920, 1080, 30, 1, 1, 0, 0},
      {{"--audio-rate", "44100", "--channels", "1"}, 1920, 1080, 30, 1, 300, 44100, 1},
      // --seconds rounds to the nearest frame: 10 s at 29.97 fps is 299.7 frames.
      {{"--rate", "30000/1001", "--seconds", "10"}, 1920, 1080, 30000, 1001, 300, 0, 0},
      {{"--rate", "30000/1001"}, 1920, 1080, 30000, 1001, 300, 0, 0},
      {{"--seconds", "0.05"}, 1920, 1080, 30, 1, 2, 0, 0},
      {{"--seconds", "0.049"}, 1920, 1080, 30, 1, 1, 0, 0},
      // The writer's limits at their edges.
      {{"--size", "2x2", "--audio-rate", "7350", "--channels", "8"}, 2, 2, 30, 1, 300, 7350, 8},
      {{"--size", "8192x4352", "--audio-rate", "96000", "--channels", "6"}, 8192, 4352, 30, 1, 300, 96000, 6},
      // The names and decimals the usual media tools take; 29.97 is the NTSC rate itself.
      {{"--size", "hd720", "--rate", "ntsc", "--audio-rate", "44.1k"}, 1280, 720, 30000, 1001, 300, 44100, 0},
      {{"--rate", "29.97"}, 1920, 1080, 30000, 1001, 300, 0, 0},
      {{"--rate", "23.976", "--audio-rate", "48k"}, 1920, 1080, 24000, 1001, 240, 48000, 0},
      {{"--rate", "59.94", "--frames", "3"}, 1920, 1080, 60000, 1001, 3, 0, 0},
      {{"--rate", "12.5", "--frames", "3"}, 1920, 1080, 25, 2, 3, 0, 0},
      {{"--rate", "pal", "--size", "vga", "--audio-rate", "22.05k"}, 640, 480, 25, 1, 250, 22050, 0},
      {{"--size", "HD720", "--rate", "1000000", "--frames", "2"}, 1280, 720, 1000000, 1, 2, 0, 0},
      {{"--size", "4K", "--frames", "2"}, 4096, 2160, 30, 1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    OptionsOutcome o = Parse(c.args);
    ASSERT_TRUE(o.run) << o.message;
    const SourceOptions& s = o.options.source;
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_EQ(s.scale, c.scale);
    // The label reads the first word, so each row of this table needs at least one argument.
    EXPECT_EQ(s.frameCount, c.frames) << c.args[0];
    EXPECT_EQ(s.audioRate, c.audioRate);
    EXPECT_EQ(s.audioChannels, c.channels);
  }
}

// Each row is a line to be refused for one particular reason. Where a line breaks several rules,
// the row also fixes which of them is reported, so reordering the parser's checks can fail rows
// whose rules have not changed.
TEST(ExportOptions, BadValuesAreUsageErrorsWithTheirReason) {
  struct Case {
    std::vector<std::string> args;
    // A fragment looked up in the message, so the wording around it may change without touching
    // the row.
    const char* reason;
  };
  // Sizes are limited in two ways. 8192x8192 is 512 by 512 macroblocks, 262144, which is over
  // 139264, while the 8192x4352 accepted in TimelineShapes is 512 by 272, exactly 139264. 16386x16
  // is small in area and fails on its side alone. The longest timeline follows from a 32-bit frame
  // count: 2147483647 / 30 is 71582788 whole seconds. An output that is the input, or a folder,
  // has to be reported as such although its name does not end in .mp4 either. An empty value, as
  // in "--rate=" before "25", is not filled from the next word.
  const Case cases[] = {
      {{"--size", "0x720"}, "WIDTHxHEIGHT"},
      {{"--size", "1281x720"}, "even and above 0"},
      {{"--size", "1280"}, "WIDTHxHEIGHT"},
      {{"--size", "-2x4"}, "WIDTHxHEIGHT"},
      {{"--rate", "0/1"}, "such as 30, 29.97"},
      {{"--rate", "30/0"}, "such as 30, 29.97, 30000/1001 or ntsc"},
      {{"--rate", "1/2"}, "at least 1 frame per second"},
      {{"--rate", "fast"}, "such as 30, 29.97, 30000/1001 or ntsc, not \"fast\""},
      {{"--frames", "0"}, "--frames"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--frames", "5", "--seconds", "1"}, "use one of them"},
      {{"--size", "16384x16384"}, "1048576 macroblocks of 16x16, and H.264's highest level (6.2) holds at most 139264"},
      {{"--size", "8192x8192"}, "holds at most 139264"},
      {{"--size", "16386x16"}, "at most 16384 pixels a side"},
      {{"--audio-rate", "100"}, "--audio-rate 100: the AAC encoder takes 7350, 8000, 11025"},
      {{"--audio-rate", "22222"}, "--audio-rate 22222: the AAC encoder takes 7350"},
      {{"--audio-rate", "192000"}, "88200, 96000 Hz"},
      {{"--channels", "0"}, "--channels 0: sound has at least 1 channel; the AAC encoder takes 1 to 6 or 8"},
      {{"--channels", "7"}, "--channels 7: the AAC encoder takes 1 to 6 or 8 channels (it has no layout for 7)"},
      {{"--channels", "9"}, "--channels 9: the AAC encoder takes at most 8 channels (1 to 6 or 8)"},
      {{"--channels", "16"}, "--channels 16: the AAC encoder takes at most 8 channels (1 to 6 or 8)"},
      {{"--audio-rate", "48.5"}, "such as 48000 or 44.1k"},
      {{"--audio-rate", "44.1.0k"}, "such as 48000 or 44.1k"},
      {{"--audio-rate", "44.1005k"}, "such as 48000 or 44.1k"},
      {{"-o", "clip.mov"}, "--output clip.mov: the writer makes MP4 files only, so the name ends in .mp4"},
      {{"-o", "clip.mkv"}, "ends in .mp4"},
      {{"-o", "clip"}, "ends in .mp4"},
      {{"-o", "clip.mp4.part"}, "ends in .mp4"},
      {{"--set", "VideoQuality=0"}, "1 to 100"},
      {{"--set", "VideoQuality=1.5"}, "1 to 100"},
      {{"--set", "VideoQuality=+-5"}, "1 to 100"},
      {{"--set", "VideoQuality="}, "1 to 100"},
      {{"--set", "OutputFPS=0"}, "1 to 200"},
      {{"--set", "TargetSizeMB=0.99"}, "1 to 200000"},
      {{"--set", "TargetSizeMB=200000.01"}, "1 to 200000"},
      {{"--set", "TargetSizeMB=nan"}, "1 to 200000"},
      {{"--set", "TargetSizeMB=inf"}, "1 to 200000"},
      {{"--set", "TargetSizeMB=0x10"}, "1 to 200000"},
      {{"--set", "TargetSizeMB=."}, "1 to 200000"},
      {{"--set", "AudioBitrate=0128x"}, "96, 128"},
      {{"--set", "UseTargetSize=99999999999999999999"}, "0 or 1"},
      {{"--set", "Speed=3"}, "unknown setting \"Speed\""},
      {{"--set", "VideoQuality"}, "Key=Value"},
      {{"--set", "VideoQuality=high"}, "1 to 100"},
      {{"--set", "VideoQuality=101"}, "1 to 100"},
      {{"--set", "AudioBitrate=100"}, "96, 128"},
      {{"--set", "TargetSizeMB=0.5"}, "1 to 200000"},
      {{"--set", "TargetSizeMB=12MB"}, "1 to 200000"},
      {{"--set", "UseCustomFPS=2"}, "0 or 1"},
      {{"--set", "OutputFPS=201"}, "1 to 200"},
      {{"--input", "/nonexistent/clip.mkv"}, "no such file"},
      {{"--input", "/etc/hostname", "--frames", "5"}, "an input file's is cut with --length"},
      {{"--start", "3"}, "--start and --length cut an input file"},
      {{"-i", "/etc/hostname", "--start", "-1"}, "--start takes a time from the input's beginning"},
      {{"-i", "/etc/hostname", "--start", "soon"}, "--start takes a time"},
      {{"-i", "/etc/hostname", "--length", "0"}, "--length takes a time above 0"},
      {{"-i", "/etc/hostname", "--size", "641x360"}, "--size 641x360: "},
      {{"-o", "/nonexistent/folder/out.mp4"}, "does not exist"},
      {{"-o", "/tmp"}, "is a folder"},
      {{"-o", "/etc/hostname/out.mp4"}, "--output /etc/hostname/out.mp4: /etc/hostname is a file, not a folder"},
      {{"-o", "/etc/hostname/deeper/out.mp4"}, "/etc/hostname is a file, not a folder"},
      {{"--input", "/etc/hostname", "-o", "/etc/../etc/hostname"}, "would destroy the input"},
      {{"--plugin", "/nonexistent/Wavelark.so"}, "no such file"},
      {{"--plugin", "/tmp"}, "--plugin /tmp is a folder; name the plug-in library in it"},
      {{"--loud"}, "unknown option --loud"},
      {{"--ouput", "x.mp4"}, "unknown option --ouput (did you mean --output?)"},
      {{"--qualty=5"}, "unknown option --qualty (did you mean --quality?)"},
      {{"clip.mp4"}, "\"clip.mp4\" belongs to no option: name the input with -i FILE and the output with -o FILE"},
      {{"--set", "VideoQuality", "70"}, "--set takes Key=Value as one word: --set VideoQuality=70"},
      {{"-o"}, "-o needs a value (FILE)"},
      {{"-o", "--size", "64x64"}, "-o needs a value (FILE)"},
      {{"--quality", "101"}, "--quality takes an integer from 1 to 100, not \"101\""},
      {{"--target-size", "0.5"}, "--target-size takes a number from 1 to 200000"},
      {{"--audio-bitrate", "100"}, "--audio-bitrate takes one of 96, 128"},
      {{"--fps", "0"}, "--fps takes an integer from 1 to 200"},
      {{"--quality", "50", "--target-size", "10"}, "use one of them"},
      {{"-q", "-v"}, "use one of them"},
      {{"-y", "-n"}, "use one of them"},
      {{"--defaults", "--set", "VideoQuality=5"}, "use one of them"},
      {{"--show-settings", "-o", "x.mp4"}, "it takes no export options"},
      {{"--show-settings", "--check-windows"}, "use one of them"},
      {{"-i", ""}, "-i was given an empty value; it takes FILE"},
      {{"--input=", "-y"}, "--input was given an empty value"},
      {{"--rate=", "25"}, "--rate was given an empty value; it takes RATE"},
      {{"--set", ""}, "--set was given an empty value"},
      {{"--help=foo"}, "--help takes no value"},
      {{"-q90"}, "-q (--quiet) takes no value, not \"-q90\"; the quality is --quality 90"},
      {{"-y1"}, "-y (--overwrite) takes no value"},
      {{"--fps", "29.97"},
       "not \"29.97\" (whole frames a second; a rate such as 29.97 is the timeline's, given with --rate)"},
      {{"--target-size", "20MB"}, "not \"20MB\" (MB of 1,048,576 bytes, given as a bare number)"},
      {{"--seconds", "1000000000"}, "at 30/1 fps the timeline holds at most 2147483647 frames, 71582788 seconds"},
      {{"--rate", "1e9"}, "--rate 1e9: the frame rate can be at most 1000000 frames per second"},
      {{"--rate", "1000001"}, "at most 1000000 frames per second"},
  };
  for (const Case& c : cases) {
    OptionsOutcome o = Parse(c.args);
    // These are EXPECTs, so one row that goes wrong does not hide the results of the rows after
    // it.
    EXPECT_FALSE(o.run) << c.args[0];
    EXPECT_EQ(o.exitCode, kExitUsage) << c.args[0];
    EXPECT_NE(o.message.find(c.reason), std::string::npos) << o.message;
    // Whatever the rule, the refusal has to fit on a single line.
    EXPECT_EQ(o.message.find('\n'), std::string::npos) << o.message;
  }
  // A hint is for the values it explains: a whole rate out of range gets none.
  EXPECT_EQ(Parse({"--fps", "300"}).message, "--fps takes an integer from 1 to 200, not \"300\"");
  // Compared whole, because a fragment could not show that nothing follows it. "20MB" in the table
  // earns the hint about bare numbers, but 0.5 already is one and is merely too small.
  EXPECT_EQ(Parse({"--target-size", "0.5"}).message, "--target-size takes a number from 1 to 200000, not \"0.5\"");
}

// The same --size that sets the picture of a generated timeline is read here from fitWidth and
// fitHeight, the box an input is fitted into.
TEST(ExportOptions, AnInputIsCutAndFittedIntoABox) {
  struct Case {
    std::vector<std::string> args;
    // Both are in microseconds: 1:30 is 90 s, so 90000000, and 0:01:02.5 is 62.5 s, so 62500000. A
    // lengthUs of 0 stands for no --length; it cannot be mistaken for a given one, since "--length
    // 0" is refused.
    int64_t startUs, lengthUs;
    int32_t fitWidth, fitHeight;
  };
  const Case cases[] = {
      {{}, 0, 0, 0, 0},
      {{"--start", "1:30", "--length", "10", "--size", "hd720"}, 90000000, 10000000, 1280, 720},
      {{"--start", "0:01:02.5", "--size", "640x640"}, 62500000, 0, 640, 640},
      {{"--length", "0.04"}, 0, 40000, 0, 0},
  };
  for (const Case& c : cases) {
    // Every row gets an input in front, because --start and --length are refused without one.
    std::vector<std::string> args = {"-i", "/etc/hostname"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    OptionsOutcome o = Parse(args);
    ASSERT_TRUE(o.run) << o.message;
    const SourceOptions& s = o.options.source;
    EXPECT_EQ(s.startUs, c.startUs);
    EXPECT_EQ(s.lengthUs, c.lengthUs);
    EXPECT_EQ(s.fitWidth, c.fitWidth);
    EXPECT_EQ(s.fitHeight, c.fitHeight);
  }
}

// With an input the rate goes to inputRate and inputScale. An inputRate of 0 means that none was
// given, which no accepted --rate can produce, as the minimum of 1 frame per second holds here
// too.
TEST(ExportOptions, RateWithAnInputTimesItsTimeline) {
  OptionsOutcome own = Parse({"--input", "/etc/hostname"});
  ASSERT_TRUE(own.run) << own.message;
  EXPECT_EQ(own.options.source.inputRate, 0);
  OptionsOutcome given = Parse({"--input", "/etc/hostname", "--rate", "30000/1001"});
  ASSERT_TRUE(given.run) << given.message;
  EXPECT_EQ(given.options.source.inputRate, 30000);
  EXPECT_EQ(given.options.source.inputScale, 1001);
  OptionsOutcome bad = Parse({"--input", "/etc/hostname", "--rate", "1/2"});
  EXPECT_FALSE(bad.run);
  EXPECT_NE(bad.message.find("at least 1 frame per second"), std::string::npos) << bad.message;
}

// The input is a file on disk; anything else is named for what it is.
TEST(ExportOptions, InputMustBeAReadableFile) {
  const ScratchFolder scratch;
  const std::string folder = scratch.Path().string();
  // The pipe bears an .mp4 name, so only looking at the file itself can tell what it is. Nothing
  // writes to it, so a parser that opened it for plain reading before checking its kind would
  // block and hang the test.
  const std::string fifo = std::string(folder) + "/clip.mp4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string locked = std::string(folder) + "/locked.mp4";
  std::ofstream(locked) << "x";
  // The mode is taken away last: once it is 0, an ordinary user could no longer open the file to
  // write the byte into it.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  // A vector rather than an array, as the unreadable file is added only for some users. "pipe:0"
  // and "file:x.mp4" are forms ffmpeg would take as protocols; here they are plain file names that
  // do not exist. A path that runs through a file gets an explanation of its own, since the folder
  // part is what is wrong there.
  std::vector<Case> cases = {
      {folder, "is a folder, not a file"},
      {fifo, "is a named pipe (FIFO), not a file"},
      {"/dev/null", "is a device, not a file"},
      {"pipe:0", "no such file"},
      {"file:x.mp4", "no such file"},
      {"/etc/hostname/clip.mp4", "no such file (a folder on its path is a file)"},
  };
  // Permissions do not bind root.
  if (geteuid() != 0) cases.push_back({locked, "cannot be read (permission denied)"});
  for (const Case& c : cases) {
    OptionsOutcome o = Parse({"--input", c.path});
    EXPECT_FALSE(o.run) << c.path;
    EXPECT_EQ(o.exitCode, kExitUsage) << c.path;
    // The whole message is compared, so it must repeat the path exactly as it was given.
    EXPECT_EQ(o.message, "--input " + c.path + ": " + c.reason);
  }
}

// Blanks around a value and one leading '+' are taken alike for every key.
TEST(ExportOptions, EveryKeyTakesBlanksAndAPlusAlike) {
  struct Case {
    const char* given;
    // The value as the options should hold it; null marks a value that is to be refused.
    const char* written;
  };
  // Integers come out without their sign, blanks or leading zeros, so "0090" becomes "90".
  // TargetSizeMB comes out with six decimals whether or not any were typed. ".5e0" amounts to 0.5,
  // under the minimum of 1, so it is refused however its exponent is read.
  const Case cases[] = {
      {"VideoQuality= 90 ", "90"},
      {"VideoQuality=+90", "90"},
      {"AudioBitrate=\t+320", "320"},
      {"UseTargetSize= 1", "1"},
      {"UseCustomFPS=+0 ", "0"},
      {"OutputFPS= +200\t", "200"},
      {"TargetSizeMB= +12.5 ", "12.500000"},
      {"TargetSizeMB=1", "1.000000"},
      {"TargetSizeMB=200000.", "200000.000000"},
      {"TargetSizeMB=.5e0", nullptr},
      {"VideoQuality=0090", "90"},
  };
  for (const Case& c : cases) {
    OptionsOutcome o = Parse({"--set", c.given});
    // Rows to be refused end here, before the assertion that the line was accepted and before the
    // string is compared with a null pointer.
    if (c.written == nullptr) {
      EXPECT_FALSE(o.run) << c.given;
      continue;
    }
    ASSERT_TRUE(o.run) << c.given << ": " << o.message;
    // Exactly one setting must come of one --set; the assertion also guards the index below.
    ASSERT_EQ(o.options.settings.size(), 1u);
    EXPECT_EQ(o.options.settings[0].value, c.written) << c.given;
  }
}

// Keys match whatever their case and come out in the canonical spelling, "videoquality" as
// "VideoQuality". The settings keep the order of the command line, which the indexes below rely
// on.
TEST(ExportOptions, SettingsAreCheckedAndWrittenInTheFilesOwnForm) {
  OptionsOutcome o = Parse({"--set", "videoquality=90", "--set", "TargetSizeMB=12.5", "--set", "UseTargetSize=1",
                            "--set", "AudioBitrate=320"});
  ASSERT_TRUE(o.run) << o.message;
  ASSERT_EQ(o.options.settings.size(), 4u);
  EXPECT_EQ(o.options.settings[0].key, "VideoQuality");
  EXPECT_EQ(o.options.settings[0].value, "90");
  EXPECT_EQ(o.options.settings[1].key, "TargetSizeMB");
  EXPECT_EQ(o.options.settings[1].value, "12.500000");
  EXPECT_EQ(o.options.settings[2].value, "1");
  EXPECT_EQ(o.options.settings[3].value, "320");
}

// Each per-run option stands for the settings it sets, the mode with it; none is stored.
TEST(ExportOptions, PerRunOptionsSetTheirSettingsForTheRunAlone) {
  struct Case {
    std::vector<std::string> args;
    // The expected settings joined by single spaces, in the order they are to be applied.
    const char* runSettings;
  };
  // --quality and --target-size each bring UseTargetSize with them, and --fps brings UseCustomFPS;
  // without it the number would be set while the other mode stayed in force. Values follow the
  // same rules as those of --set, so " +5" becomes 5.
  const Case cases[] = {
      {{"--quality", "70"}, "UseTargetSize=0 VideoQuality=70"},
      {{"--target-size", "12.5"}, "UseTargetSize=1 TargetSizeMB=12.500000"},
      {{"--fps", "60", "--audio-bitrate", "192"}, "UseCustomFPS=1 OutputFPS=60 AudioBitrate=192"},
      {{"-i", "/etc/hostname", "--quality", " +5"}, "UseTargetSize=0 VideoQuality=5"},
  };
  for (const Case& c : cases) {
    OptionsOutcome o = Parse(c.args);
    ASSERT_TRUE(o.run) << o.message;
    std::string given;
    // Joining the list into one string checks its length, order and contents in a single
    // comparison, so a setting too many fails as surely as a wrong one.
    for (const SettingAssignment& a : o.options.runSettings)
      given += (given.empty() ? "" : " ") + a.key + "=" + a.value;
    EXPECT_EQ(given, c.runSettings);
    // The settings to store are a separate list from those of the run. An entry here would make a
    // choice meant for one export outlast it.
    EXPECT_TRUE(o.options.settings.empty());
    EXPECT_FALSE(o.options.showSettings);
  }
  EXPECT_EQ(Parse({"-i", "/etc/hostname"}).options.source.inputPath, "/etc/hostname");
}

// --set stores; it exports only when something of an export is asked as well.
TEST(ExportOptions, SetAloneStoresAndPrintsWithoutAnExport) {
  struct Case {
    std::vector<std::string> args;
    // True when the run is to print the settings instead of exporting.
    bool showSettings;
  };
  // The plug-in path, -y and -q say nothing about an export's content, so the second row still
  // only stores. A length, an output, a frame rate or an input does, and turns the same --set into
  // part of an export. An empty line stores nothing and runs the default export.
  const Case cases[] = {
      {{"--set", "VideoQuality=70"}, true},
      {{"--set", "VideoQuality=70", "--plugin", "/etc/hostname", "-y", "-q"}, true},
      {{"--show-settings"}, true},
      {{"--set", "VideoQuality=70", "--show-settings"}, true},
      {{"--set", "VideoQuality=70", "--seconds", "2"}, false},
      {{"--set", "VideoQuality=70", "-o", "x.mp4"}, false},
      {{"--set", "VideoQuality=70", "--fps", "25"}, false},
      {{"--set", "VideoQuality=70", "-i", "/etc/hostname"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    OptionsOutcome o = Parse(c.args);
    ASSERT_TRUE(o.run) << o.message;
    // The last row has no words, and back() on an empty vector is undefined, hence the check.
    EXPECT_EQ(o.options.showSettings, c.showSettings) << (c.args.empty() ? "" : c.args.back());
  }
  EXPECT_EQ(Parse({"-q"}).options.verbosity, Verbosity::kQuiet);
  EXPECT_EQ(Parse({"--verbose"}).options.verbosity, Verbosity::kVerbose);
  EXPECT_EQ(Parse({}).options.verbosity, Verbosity::kNormal);
}

// Every option that shapes an export makes --set a setting for that export, and is
// refused beside --show-settings; the others leave --set an act of its own.
TEST(ExportOptions, WhatShapesAnExportIsKnownForEveryOption) {
  const std::string input = "/etc/hostname";
  // Each row is tried twice, once after --set and once after --show-settings. --start and --length
  // carry an input because they would otherwise be refused for lacking one. A new option that
  // shapes an export belongs in this table.
  const std::vector<std::vector<std::string>> shaping = {
      {"-i", input},
      {"-o", "x.mp4"},
      {"--start", "1", "-i", input},
      {"--length", "1", "-i", input},
      {"--size", "hd720"},
      {"--rate", "25"},
      {"--frames", "3"},
      {"--seconds", "2"},
      {"--audio-rate", "44100"},
      {"--channels", "1"},
      {"--quality", "50"},
      {"--target-size", "20"},
      {"--fps", "25"},
      {"--audio-bitrate", "192"},
  };
  for (const std::vector<std::string>& shape : shaping) {
    std::vector<std::string> withSet = {"--set", "VideoQuality=70"};
    withSet.insert(withSet.end(), shape.begin(), shape.end());
    OptionsOutcome stored = Parse(withSet);
    ASSERT_TRUE(stored.run) << shape[0] << ": " << stored.message;
    EXPECT_FALSE(stored.options.showSettings) << shape[0];
    std::vector<std::string> withShow = {"--show-settings"};
    withShow.insert(withShow.end(), shape.begin(), shape.end());
    // Only the message is examined: the refusal must be the one about export options, not some
    // other complaint about the row.
    EXPECT_NE(Parse(withShow).message.find("it takes no export options"), std::string::npos) << shape[0];
  }
  // --defaults stands outside the table because it cannot be paired with --set, which the first
  // half of the loop does with every row.
  EXPECT_NE(Parse({"--show-settings", "--defaults"}).message.find("it takes no export options"), std::string::npos);
  // The first element spells out its type because the list's type is deduced from it; the bare
  // braces after it give the compiler nothing to deduce from.
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"-q"}, {"-v"}, {"-y"}, {"-n"}, {"--plugin", input}}) {
    std::vector<std::string> withSet = {"--set", "VideoQuality=70"};
    withSet.insert(withSet.end(), other.begin(), other.end());
    OptionsOutcome stored = Parse(withSet);
    ASSERT_TRUE(stored.run) << other[0] << ": " << stored.message;
    EXPECT_TRUE(stored.options.showSettings) << other[0];
  }
  // --check-windows judges what the --set stores rather than printing it.
  OptionsOutcome checked = Parse({"--set", "AudioBitrate=320", "--check-windows"});
  ASSERT_TRUE(checked.run) << checked.message;
  // A --set by itself would turn showSettings on; the check takes its place.
  EXPECT_FALSE(checked.options.showSettings);
  EXPECT_TRUE(checked.options.checkWindows);
  // One Key=Value each time --set is given: a second word is no second setting.
  EXPECT_NE(Parse({"--set", "VideoQuality=70", "AudioBitrate=192"}).message.find("belongs to no option"),
            std::string::npos);
}

TEST(ExportOptions, HelpIsGroupedAndWrappedAt80Columns) {
  const std::string help = Parse({"--help"}).message;
  std::istringstream lines(help);
  // size() counts bytes, so a character outside ASCII would count as more than one column.
  size_t longest = 0;
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  EXPECT_LE(longest, 80u) << help;
  // This fixes the exact line break in the introduction, so rewording the text before it can fail
  // the test even when every line still fits.
  EXPECT_NE(help.find("unless\n--input names a file.\n\nUsage:"), std::string::npos) << help;
  EXPECT_EQ(help.find("Excludes"), std::string::npos) << help;
  // Each heading must stand after the one before it, which at remembers. A missing heading yields
  // npos, the largest size_t, so the headings after it then fail the order check too; the first
  // failure reported is the one to look at.
  size_t at = 0;
  for (const char* group : {"\nProgram:\n", "\nInput:\n", "\nOutput:\n", "\nSettings:\n", "\nTimeline:\n"}) {
    const size_t found = help.find(group);
    EXPECT_NE(found, std::string::npos) << group;
    EXPECT_GT(found, at) << group;
    at = found;
  }
  EXPECT_NE(help.find("\n  -i, --input FILE "), std::string::npos) << help;
  EXPECT_NE(help.find("(the plug-in's MB)"), std::string::npos) << help;
}

// Asking for help leaves run unset without being an error: the exit code is kExitExported, not
// kExitUsage. A caller therefore has to go by exitCode, not by run alone, to tell the two apart.
TEST(ExportOptions, HelpExplainsTheSourcesAndSettings) {
  OptionsOutcome o = Parse({"--help"});
  EXPECT_FALSE(o.run);
  EXPECT_EQ(o.exitCode, kExitExported);
  // The limits named here are the ones the refusals quote, such as 16384 pixels a side and 139264
  // macroblocks, so a changed limit has to be changed in the help and in both tables above.
  for (const char* word :
       {"--input", "--size", "--rate", "--set", "TargetSizeMB", "OutputFPS", "Exit status",
        "at most 16384 pixels a side", "139264 macroblocks", "7350, 8000", "96000 Hz", "1 to 6 or 8 channels", ".mp4"})
    EXPECT_NE(o.message.find(word), std::string::npos) << word;
}

}  // namespace
