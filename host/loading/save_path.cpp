/*
 * Turns the --output text into the path for the plug-in, and separately tells whether that text
 * survives the change to UTF-16. SavePathFor resolves the folder alone, while SavePathRefusal
 * walks the bytes one UTF-8 sequence at a time.
 */
#include "host/loading/save_path.h"

#include <cstdio>
#include <filesystem>

#include "host/loading/plugin_library.h"

namespace {

// The length of the UTF-8 sequence at `at`, 0 when the bytes there are not one (a stray
// continuation, an overlong form, a surrogate, past U+10FFFF, or cut short).
size_t SequenceAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  // The caller keeps `at` below text.size(); the bytes after the lead are read once the length
  // test below has passed.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte's bounds shut out what the lead alone cannot: E0 80 80 would be an overlong
    // form, and ED A0 80 would be the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string SavePathFor(const std::string& output) {
  const std::filesystem::path absolute(AbsolutePath(output));
  std::error_code error;
  // canonical needs a path that exists, and the output file may not yet, so its name is put back
  // afterwards.
  const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), error);
  if (error) return absolute.lexically_normal().string();
  return (folder / absolute.filename()).string();
}

std::optional<std::string> SavePathRefusal(const std::string& output) {
  std::string shown;
  bool carried = true;
  for (size_t at = 0; at < output.size();) {
    const size_t length = SequenceAt(output, at);
    if (length > 0) {
      shown += output.substr(at, length);
      at += length;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(output[at]));
    shown += escaped;
    carried = false;
    // One byte is skipped, not a whole sequence, so readable text after a bad byte is kept: E9 61
    // is shown as \xE9a.
    ++at;
  }
  if (carried) return std::nullopt;
  return "--output " + shown +
         ": the path is not UTF-8 text, and the plug-in takes its path as text (UTF-16), so it would write under "
         "another name; rename the file or folder, or choose another name";
}
