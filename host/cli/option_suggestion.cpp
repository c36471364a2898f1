/*
 * Finds a likely meant option by edit distance. NearestOption strips the leading dashes, measures
 * the typed letters against each longer known name with Distance, and keeps the closest one below
 * a limit that depends on the typed length.
 */
#include "host/cli/option_suggestion.h"

#include <algorithm>
#include <numeric>

namespace {

// Edits (insert, delete, replace, swap of two neighbours) from a to b.
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b; row and column
  // 0 are pure inserts or deletes.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  std::iota(d[0].begin(), d[0].end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours costs one edit instead of two replacements: "qualtiy" is 1 from
      // "quality".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The option must hold something besides dashes, or substr throws on npos; NearestOption tests
// typed for this first.
std::string Letters(const std::string& option) { return option.substr(option.find_first_not_of('-')); }

}  // namespace

std::string NearestOption(const std::string& typed, const std::vector<std::string>& known) {
  if (typed.find_first_not_of('-') == std::string::npos) return {};
  const std::string letters = Letters(typed);
  std::string nearest;
  // The limit is exclusive: below 2 means one edit, below 3 means two.
  size_t best = letters.size() <= 4 ? 2 : 3;
  for (const std::string& name : known) {
    // One-letter options such as "-q" are left out, as nearly any short word would be close to
    // them.
    if (name.size() <= 2) continue;
    const size_t distance = Distance(letters, Letters(name));
    // On a tie the name that comes first in known stays.
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  return nearest;
}
