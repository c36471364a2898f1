#pragma once
// How wavelark-export lays out --help: the description's paragraphs wrapped within 80
// columns with a blank line after each, the options in their groups, each option's
// words wrapped beside it.
#include <CLI/CLI.hpp>
#include <string>

inline constexpr size_t kHelpWidth = 80;

class HelpLayout : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_group(std::string group, bool is_positional, std::vector<const CLI::Option*> opts) const override;
  std::string make_option(const CLI::Option* opt, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* opt) const override;
};

// text broken at blanks into lines of at most width columns; a word longer than a line
// stands on a line of its own.
std::string WrapWords(const std::string& text, size_t width);
