#pragma once
// Where an export writes before its file is whole: beside the target, `clip.mp4` as
// `clip.partial.mp4` (a name not ending in ".mp4", in any case, gets ".partial.mp4"
// added), so the name still ends in ".mp4" and picks the same container. An earlier
// export's unfinished file there is kept as `clip.partial-N.mp4`. One rule for the
// plug-in (UTF-16 names) and for a host that tells the user (UTF-8 names).
#include <string>
#include <string_view>

namespace temporary_name {

// The most earlier unfinished files kept beside one target.
inline constexpr int kMostSetAside = 99;

template <class Char>
std::basic_string<Char> StemOf(std::basic_string_view<Char> target) {
  size_t nameStart = target.size();
  while (nameStart > 0 && target[nameStart - 1] != Char('/') && target[nameStart - 1] != Char('\\')) --nameStart;
  if (target.size() - nameStart < 4) return std::basic_string<Char>(target);
  const char mp4[] = ".mp4";
  for (size_t k = 0; k < 4; ++k) {
    const Char c = target[target.size() - 4 + k];
    const Char lower = c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
    if (lower != Char(mp4[k])) return std::basic_string<Char>(target);
  }
  return std::basic_string<Char>(target.substr(0, target.size() - 4));
}

template <class Char>
std::basic_string<Char> WithAscii(std::basic_string<Char> text, std::string_view ascii) {
  for (const char c : ascii) text.push_back(Char(c));
  return text;
}

template <class Char>
std::basic_string<Char> TemporaryNameOf(std::basic_string_view<Char> target) {
  return WithAscii(StemOf(target), ".partial.mp4");
}

// n from 1 to kMostSetAside.
template <class Char>
std::basic_string<Char> SetAsideNameOf(std::basic_string_view<Char> target, int n) {
  return WithAscii(StemOf(target), ".partial-" + std::to_string(n) + ".mp4");
}

}  // namespace temporary_name
