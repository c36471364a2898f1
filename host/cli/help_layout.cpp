/*
 * Shapes the --help text by overriding parts of CLI11's formatter. Running text goes through
 * WrapWords: the description at the full kHelpWidth, an option's words at what is left to the
 * right of kWordsColumn. make_group joins what make_option returns, and make_option gets the
 * value's name from make_option_opts. Nothing is kept between calls.
 */
#include "host/cli/help_layout.h"

namespace {

// Where an option's words begin; a longer name puts them on the next line.
constexpr size_t kWordsColumn = 26;

// Columns, counting each UTF-8 sequence as one.
size_t Columns(const std::string& text) {
  size_t columns = 0;
  // Bytes of the form 10xxxxxx continue a sequence and are not counted, so a two-byte letter is
  // one column.
  for (unsigned char c : text) columns += (c & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

}  // namespace

std::string WrapWords(const std::string& text, size_t width) {
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    // The last word has no blank after it; min turns npos into the text's end, and at then passes
    // the end and stops the loop.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Two blanks in a row give an empty word; skipping it folds them into one.
    if (word.empty()) continue;
    if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
      out += (out.empty() ? "" : "\n") + line;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
  return out;
}

std::string HelpLayout::make_description(const CLI::App* app) const {
  const std::string text = app->get_description();
  std::string out;
  for (size_t at = 0; at < text.size();) {
    // Each paragraph is wrapped by itself, since WrapWords breaks at blanks only and would take a
    // newline for part of a word.
    const size_t end = std::min(text.find("\n\n", at), text.size());
    out += WrapWords(text.substr(at, end - at), kHelpWidth) + "\n\n";
    at = end + 2;
  }
  return out;
}

std::string HelpLayout::make_usage(const CLI::App* app, std::string name) const {
  return CLI::Formatter::make_usage(app, std::move(name)) + "\n";
}

std::string HelpLayout::make_group(std::string group, bool is_positional, std::vector<const CLI::Option*> opts) const {
  std::string out = group + ":\n";
  for (const CLI::Option* opt : opts) out += make_option(opt, is_positional);
  return out;
}

std::string HelpLayout::make_option(const CLI::Option* opt, bool is_positional) const {
  std::string names = make_option_name(opt, is_positional);
  // The search goes on behind the blank just inserted: "-i,--input" becomes "-i, --input".
  for (size_t comma = names.find(','); comma != std::string::npos; comma = names.find(',', comma + 2))
    names.insert(comma + 1, " ");
  std::string name = "  " + names + make_option_opts(opt);
  const std::string words = WrapWords(make_option_desc(opt), kHelpWidth - kWordsColumn);
  std::string out = name;
  // At least one blank must part name and words. "  -i, --input FILE" has 18 columns and gets 8
  // blanks; from 26 columns on, the name is cleared, which also keeps the unsigned subtraction
  // below from wrapping round.
  if (Columns(name) + 1 > kWordsColumn) {
    out += "\n";
    name.clear();
  }
  out += std::string(kWordsColumn - Columns(name), ' ');
  // Without words the loop below does not run, so the line is ended here.
  if (words.empty()) out += "\n";
  for (size_t at = 0; at < words.size();) {
    const size_t end = std::min(words.find('\n', at), words.size());
    out += (at == 0 ? "" : std::string(kWordsColumn, ' ')) + words.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return out;
}

std::string HelpLayout::make_option_opts(const CLI::Option* opt) const {
  // A flag has type size 0 and shows no value name.
  return opt->get_type_size() != 0 && !opt->get_type_name().empty() ? " " + opt->get_type_name() : std::string();
}
