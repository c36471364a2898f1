#pragma once
// The options of wavelark-export as one table: each option's names, where its value
// goes, its group and words in --help, and what it means for the run. ParseExportOptions
// hands the table to the parser and checks what it gathered.
#include <string>
#include <variant>
#include <vector>

#include "host/cli/export_options.h"

// What the command line gives, word for word, for the options whose values are checked
// or combined after parsing; the others write to ExportOptions directly.
struct GivenWords {
  std::string size, rate, frames, seconds, audioRate, channels, start, length;
  std::string quality, targetSize, fps, audioBitrate;
  std::vector<std::string> settings;  // --set, each Key=Value
  bool quiet = false, verbose = false, overwrite = false, noOverwrite = false;
};

// Where an option's value goes: a switch sets a bool; an option takes one text, or one
// text each time it is given.
using OptionTarget = std::variant<bool*, std::string*, std::vector<std::string>*>;

struct CommandOption {
  const char* name;                 // "--input"
  const char* shortName = nullptr;  // "-i"; null: none
  OptionTarget target;
  const char* typeName = nullptr;  // what --help shows for the value; null for a switch
  const char* group;
  const char* help;
  // Given, it shapes an export, so a --set beside it stores for that export rather
  // than being an act of its own.
  bool shapesExport = false;
  // A per-run option: the setting its value goes to, and the switch of the mode in
  // which that setting acts, set with it (key empty: none).
  const char* setting = nullptr;
  SettingAssignment mode = {};
  // Said beside the setting's range when a value holding one of these characters is
  // refused: the unit, or the option that does what the value asks.
  struct Hint {
    const char* when = nullptr;
    const char* text = nullptr;
  } refusedHint = {};
  // The values a shell's completion offers for it.
  std::vector<std::string> completions = {};
};

// wavelark-export's options, in the order --help lists them within each group, writing
// to options and words.
std::vector<CommandOption> ExportCommandOptions(ExportOptions* options, GivenWords* words);

// For the shell's completion, made at build time: one line for each option whose values
// complete, "NAME VALUE VALUE ...", and one "NAME FILE" for each that takes a file.
std::string CompletionWords(const std::vector<CommandOption>& table);
