#include "host/cli/export_options.h"

#include <CLI/CLI.hpp>
#include <map>
#include <optional>
#include <type_traits>
#include <variant>

#include "abi/wavelark_version.h"
#include "host/cli/export_help_text.h"
#include "host/cli/export_option_checks.h"
#include "host/cli/export_option_table.h"
#include "host/cli/help_layout.h"
#include "host/cli/option_suggestion.h"
#include "host/input/local_file.h"

namespace {

OptionsOutcome Usage(std::string reason) { return {false, kExitUsage, std::move(reason), {}}; }

// The per-run options' settings, each with its mode's switch, then the --set ones.
std::optional<std::string> GatherSettings(const std::vector<CommandOption>& table, const GivenWords& words,
                                          ExportOptions* options) {
  std::map<std::string, std::string> modeChosenBy;  // a mode's switch, and the option that set it
  for (const CommandOption& run : table) {
    if (run.setting == nullptr) continue;
    const std::string& value = *std::get<std::string*>(run.target);
    if (value.empty()) continue;
    SettingAssignment assignment;
    std::string reason;
    if (!ParseSettingValue(run.setting, value, run.name, &assignment, &reason)) {
      const CommandOption::Hint& hint = run.refusedHint;
      const bool hinted = hint.when != nullptr && value.find_first_of(hint.when) != std::string::npos;
      return hinted ? reason + " (" + hint.text + ")" : reason;
    }
    if (!run.mode.key.empty()) {
      const auto [chosen, first] = modeChosenBy.emplace(run.mode.key, run.name);
      if (!first)
        return chosen->second + " and " + run.name + " choose opposite modes (" + run.mode.key + "); use one of them";
      options->runSettings.push_back(run.mode);
    }
    options->runSettings.push_back(assignment);
  }
  for (const std::string& text : words.settings) {
    SettingAssignment assignment;
    std::string reason;
    if (!ParseSettingAssignment(text, &assignment, &reason)) return reason;
    options->settings.push_back(assignment);
  }
  return std::nullopt;
}

// Why the command line is refused when the parser found a word it did not expect: the
// option named with the one it most likely meant, or a value that has no option.
std::string Unexpected(const std::string& word, const CLI::App& app) {
  if (word.size() < 2 || word[0] != '-')
    return "\"" + word + "\" belongs to no option: name the input with -i FILE and the output with -o FILE";
  const std::string typed = word.substr(0, word.find('='));
  std::vector<std::string> known;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;  // not offered to a user
    for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    for (const std::string& name : option->get_snames()) known.push_back("-" + name);
  }
  const std::string nearest = NearestOption(typed, known);
  return "unknown option " + typed + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
}

// The option at argv[i] that takes a value and was given none: the last word, or one
// followed by another option.
std::string OptionMissingItsValue(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(word);
    if (option == nullptr || option->get_expected_min() == 0) continue;
    if (i + 1 == argc || app.get_option_no_throw(argv[i + 1]) != nullptr)
      return word + " needs a value (" + option->get_type_name() + ")";
  }
  return {};
}

// An option that takes a value given an empty one ("-i ''", "--input="): the parser would
// take the empty text, or the next word, as the value.
std::string EmptyValue(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const size_t equals = word.find('=');
    const bool emptyAfterEquals = word.size() > 2 && word.rfind("--", 0) == 0 && equals + 1 == word.size();
    const std::string name = emptyAfterEquals ? word.substr(0, equals) : word;
    const bool emptyNext = !emptyAfterEquals && i + 1 < argc && argv[i + 1][0] == '\0';
    if (!emptyAfterEquals && !emptyNext) continue;
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr || option->get_expected_min() == 0) continue;
    return name + " was given an empty value; it takes " + option->get_type_name();
  }
  return {};
}

// A switch written with a value: "--help=foo", or "-q90" where the letters after -q are
// no options of their own.
std::string SwitchGivenAValue(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const size_t equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      const std::string name = word.substr(0, equals);
      if (name == "--help" || name == "--version") return name + " takes no value, not \"" + word + "\"";
      continue;
    }
    if (word.size() < 3 || word[0] != '-' || word[1] == '-') continue;
    const CLI::Option* option = app.get_option_no_throw(word.substr(0, 2));
    if (option == nullptr || option->get_expected_min() != 0) continue;
    const std::string rest = word.substr(2);
    if (rest.find_first_not_of("0123456789.") != std::string::npos) continue;
    std::string reason = word.substr(0, 2) + " (" + option->get_name() + ") takes no value, not \"" + word + "\"";
    if (word[1] == 'q') reason += "; the quality is --quality " + rest;
    return reason;
  }
  return {};
}

// "--set VideoQuality 70": the key and the value as two words.
std::string SetSplitInTwo(int argc, const char* const* argv) {
  for (int i = 1; i + 2 < argc; ++i) {
    const std::string key = argv[i + 1], value = argv[i + 2];
    if (std::string(argv[i]) == "--set" && key.find('=') == std::string::npos && !value.empty() && value[0] != '-')
      return "--set takes Key=Value as one word: --set " + key + "=" + value;
  }
  return {};
}

// Hands every option of the table to the parser, in the table's order.
void AddOptions(CLI::App& app, const std::vector<CommandOption>& table) {
  for (const CommandOption& option : table) {
    const std::string names =
        option.shortName != nullptr ? std::string(option.shortName) + "," + option.name : std::string(option.name);
    CLI::Option* added = std::visit(
        [&](auto* target) -> CLI::Option* {
          if constexpr (std::is_same_v<decltype(target), bool*>) {
            return app.add_flag(names, *target, option.help);
          } else {
            CLI::Option* valued = app.add_option(names, *target, option.help)->type_name(option.typeName);
            // One Key=Value each time it is given: a word after it is no second value.
            if constexpr (std::is_same_v<decltype(target), std::vector<std::string>*>) valued->allow_extra_args(false);
            return valued;
          }
        },
        option.target);
    added->group(option.group);
  }
}

}  // namespace

OptionsOutcome ParseExportOptions(int argc, const char* const* argv) {
  CLI::App app(kExportHelpDescription, "wavelark-export");
  app.formatter(std::make_shared<HelpLayout>());
  app.footer(ExportHelpFooter());
  app.allow_extras();

  ExportOptions options;
  GivenWords words;
  const std::vector<CommandOption> table = ExportCommandOptions(&options, &words);
  app.set_help_flag("-h,--help", "print this help and exit")->group("Program");
  app.set_version_flag("--version", "wavelark-export " WAVELARK_VERSION_TEXT "\n", "print the version and exit")
      ->group("Program");
  AddOptions(app, table);
  // For the completion script the build makes; not listed in --help.
  bool completionWords = false;
  app.add_flag("--completion-words", completionWords)->group("");

  if (std::string empty = EmptyValue(app, argc, argv); !empty.empty()) return Usage(empty);
  if (std::string valued = SwitchGivenAValue(app, argc, argv); !valued.empty()) return Usage(valued);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return {false, kExitExported, app.help(), {}};
  } catch (const CLI::CallForVersion& version) {
    return {false, kExitExported, version.what(), {}};
  } catch (const CLI::ParseError& e) {
    std::string reason = OptionMissingItsValue(app, argc, argv);
    if (reason.empty()) reason = e.what();
    return Usage(reason);
  }
  if (completionWords) return {false, kExitExported, CompletionWords(table), {}};
  // The parser takes an option's name for the value of the option before it.
  if (std::string missing = OptionMissingItsValue(app, argc, argv); !missing.empty()) return Usage(missing);
  if (std::string split = SetSplitInTwo(argc, argv); !split.empty()) return Usage(split);
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty())
    return Usage(Unexpected(extras.front(), app));

  if (words.overwrite && words.noOverwrite) return Usage("-y and -n say opposite things; use one of them");
  if (words.quiet && words.verbose) return Usage("-q and -v say opposite things; use one of them");
  if (options.defaults && !words.settings.empty())
    return Usage("--defaults exports without the stored settings, and --set stores one; use one of them");
  if (words.overwrite) options.overwrite = OverwriteRule::kAlways;
  if (words.noOverwrite) options.overwrite = OverwriteRule::kNever;
  if (words.quiet) options.verbosity = Verbosity::kQuiet;
  if (words.verbose) options.verbosity = Verbosity::kVerbose;

  if (auto reason = GatherSettings(table, words, &options)) return Usage(*reason);

  // Storing settings is an act of its own unless something of an export is asked too.
  bool exportAsked = !options.runSettings.empty();
  for (const CommandOption& option : table)
    exportAsked = exportAsked || (option.shapesExport && app.count(option.name) > 0);
  if (options.showSettings && exportAsked)
    return Usage("--show-settings prints the stored settings and exits; it takes no export options");
  if (options.showSettings && options.checkWindows)
    return Usage("--show-settings and --check-windows each answer on their own; use one of them");
  // --check-windows judges the settings as they are stored after the --set.
  if (!words.settings.empty() && !exportAsked && !options.checkWindows) options.showSettings = true;
  if (std::string reason; !CheckPlugin(options.pluginPath, &reason)) return Usage(reason);
  if (options.showSettings) return {true, kExitExported, {}, std::move(options)};

  SourceOptions& source = options.source;
  if (app.count("--frames") > 0 && app.count("--seconds") > 0)
    return Usage("--frames and --seconds both give the length; use one of them");
  if (!source.inputPath.empty() && app.count("--frames") + app.count("--seconds") > 0)
    return Usage("--frames and --seconds give the built-in timeline's length; an input file's is cut with --length");
  if (source.inputPath.empty() && app.count("--start") + app.count("--length") > 0)
    return Usage("--start and --length cut an input file; the built-in timeline's length is --seconds or --frames");
  if (source.inputPath.empty()) {
    if (std::string reason;
        !CheckBuiltinTimeline(words.size, words.rate, words.frames, words.seconds, &source, &reason))
      return Usage(reason);
  } else {
    if (std::string problem = LocalFileProblem(source.inputPath); !problem.empty())
      return Usage("--input " + source.inputPath + ": " + problem);
    if (std::string reason; !CheckRate(words.rate, &source.inputRate, &source.inputScale, &reason))
      return Usage(reason);
    if (std::string reason; !CheckInputCut(words.size, words.start, words.length, &source, &reason))
      return Usage(reason);
  }
  if (std::string reason; !CheckSound(words.audioRate, words.channels, &source, &reason)) return Usage(reason);

  if (std::string reason; !CheckOutput(options.outputPath, source.inputPath, &reason)) return Usage(reason);
  return {true, kExitExported, {}, std::move(options)};
}
