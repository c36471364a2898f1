#pragma once
// Where an export writes before its file is whole: beside the target, in one of its
// slots. Slot 0 is `clip.partial.mp4` for `clip.mp4` and `clip.partial.MP4` for
// `clip.MP4` (the extension in any case, kept as it is spelt, so two targets a
// case-sensitive file system keeps apart never share a slot; a name not ending in ".mp4"
// gets ".partial.mp4" added), slot n from 1 to kMostSetAside `clip.partial-n.mp4`, so
// every name still ends in ".mp4" and picks the same container.
// An export writes in slot 0, or, while another export writes there, in the first free
// slot after it; an earlier export's unfinished file is kept in a free slot too.
//
// Windows takes paths of at most kLongestShortPath UTF-16 units without `\\?\`, and a
// library cannot opt its process into longer ones: a slot whose name would be longer
// gets a short one in the same folder, `~wl` and four hex digits of the target's name,
// `~wl3fa2.mp4` or `~wl3fa2-n.mp4`, when that one fits. One rule for the plug-in (UTF-16
// names) and for a host that tells the user (UTF-8 names).
#include <cstdint>
#include <string>
#include <string_view>

namespace temporary_name {

inline constexpr int kMostSetAside = 99;
inline constexpr size_t kLongestShortPath = 259;  // MAX_PATH less its terminating null

template <class Char>
size_t NameStart(std::basic_string_view<Char> target) {
  size_t start = target.size();
  while (start > 0 && target[start - 1] != Char('/') && target[start - 1] != Char('\\')) --start;
  return start;
}

// Whether the target's name ends in ".mp4", in any case.
template <class Char>
bool EndsInMp4(std::basic_string_view<Char> target) {
  if (target.size() - NameStart(target) < 4) return false;
  const char mp4[] = ".mp4";
  for (size_t k = 0; k < 4; ++k) {
    const Char c = target[target.size() - 4 + k];
    const Char lower = c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
    if (lower != Char(mp4[k])) return false;
  }
  return true;
}

template <class Char>
std::basic_string<Char> StemOf(std::basic_string_view<Char> target) {
  return std::basic_string<Char>(EndsInMp4(target) ? target.substr(0, target.size() - 4) : target);
}

template <class Char>
std::basic_string<Char> ExtensionOf(std::basic_string_view<Char> target) {
  if (EndsInMp4(target)) return std::basic_string<Char>(target.substr(target.size() - 4));
  return {Char('.'), Char('m'), Char('p'), Char('4')};
}

template <class Char>
std::basic_string<Char> WithAscii(std::basic_string<Char> text, std::string_view ascii) {
  for (const char c : ascii) text.push_back(Char(c));
  return text;
}

// The path's length as Windows counts it, in UTF-16 units, also for UTF-8 text.
template <class Char>
size_t Utf16Length(std::basic_string_view<Char> path) {
  if constexpr (sizeof(Char) != 1) {
    return path.size();
  } else {
    size_t units = 0;
    for (const Char c : path) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) ++units;  // each character's first byte
      if (byte >= 0xF0) ++units;           // past U+FFFF: a surrogate pair
    }
    return units;
  }
}

template <class Char>
bool Fits(std::basic_string_view<Char> path) {
  const bool prefixed = path.size() >= 4 && path[0] == Char('\\') && path[1] == Char('\\') && path[2] == Char('?') &&
                        path[3] == Char('\\');
  return prefixed || Utf16Length(path) <= kLongestShortPath;
}

// FNV-1a over the name's code points, folded to 16 bits: the same for its UTF-8 and
// UTF-16 forms.
template <class Char>
uint32_t NameHash(std::basic_string_view<Char> name) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < name.size();) {
    uint32_t point = static_cast<uint32_t>(name[i++]) & (sizeof(Char) == 1 ? 0xFFu : 0xFFFFu);
    if constexpr (sizeof(Char) == 1) {
      const int more = point >= 0xF0 ? 3 : point >= 0xE0 ? 2 : point >= 0xC0 ? 1 : 0;
      point &= 0x7Fu >> more;
      for (int k = 0; k < more && i < name.size(); ++k) point = point << 6 | (static_cast<uint32_t>(name[i++]) & 0x3Fu);
    } else {
      if (point >= 0xD800 && point < 0xDC00 && i < name.size())
        point = 0x10000 + ((point - 0xD800) << 10) + ((static_cast<uint32_t>(name[i++]) & 0xFFFFu) - 0xDC00);
    }
    hash = (hash ^ point) * 16777619u;
  }
  return (hash >> 16) ^ (hash & 0xFFFFu);
}

template <class Char>
std::basic_string<Char> LongSlotNameOf(std::basic_string_view<Char> target, int slot) {
  return WithAscii(StemOf(target), slot == 0 ? ".partial" : ".partial-" + std::to_string(slot)) + ExtensionOf(target);
}

template <class Char>
std::basic_string<Char> ShortSlotNameOf(std::basic_string_view<Char> target, int slot) {
  const size_t nameStart = NameStart(target);
  char digits[8];
  const uint32_t hash = NameHash(target.substr(nameStart));
  for (int k = 0; k < 4; ++k) digits[k] = "0123456789abcdef"[(hash >> (12 - 4 * k)) & 0xFu];
  const std::string name = "~wl" + std::string(digits, 4) + (slot == 0 ? "" : "-" + std::to_string(slot)) + ".mp4";
  return WithAscii(std::basic_string<Char>(target.substr(0, nameStart)), name);
}

// slot from 0 to kMostSetAside. The long name wherever it fits, or where the short one
// does not fit either (a system that takes longer paths may still take it).
template <class Char>
std::basic_string<Char> SlotNameOf(std::basic_string_view<Char> target, int slot) {
  std::basic_string<Char> name = LongSlotNameOf(target, slot);
  if (Fits(std::basic_string_view<Char>(name))) return name;
  std::basic_string<Char> shortName = ShortSlotNameOf(target, slot);
  return Fits(std::basic_string_view<Char>(shortName)) ? shortName : name;
}

template <class Char>
std::basic_string<Char> TemporaryNameOf(std::basic_string_view<Char> target) {
  return SlotNameOf(target, 0);
}

}  // namespace temporary_name
