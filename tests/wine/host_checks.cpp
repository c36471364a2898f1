/*
 * Collects the results of the host's checks in two counters. The typed checks compare, build the
 * text that shows both values, and hand it to Record, which counts and prints failures only.
 * FinishChecks turns the counters into the process status, so it belongs after the last check.
 */
#include "tests/wine/host_checks.h"

#include <windows.h>

#include <cstdio>

namespace {

int passed = 0;
int failed = 0;

// The detail brings its own separator: ": want 1, got 2" or indented lines.
void Record(bool ok, const std::string& what, const std::string& detail) {
  if (ok) {
    ++passed;
    return;
  }
  ++failed;
  std::printf("FAILED: %s%s\n", what.c_str(), detail.c_str());
  std::fflush(stdout);
}

// Control characters and bytes outside printable ASCII as \r, \n, \xNN, so that line ends
// and encodings show in a failure.
std::string Escaped(const std::string& bytes) {
  std::string out;
  // Unsigned, so that byte 0xEF prints as \xEF and is not sign-extended to a negative number.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // With an explicit length the size counts no terminator, so the string is filled exactly.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

void Check(bool ok, const std::string& what) { Record(ok, what, ""); }

void CheckText(const std::wstring& got, const std::wstring& want, const std::string& what) {
  Record(got == want, what, "\n  want \"" + Utf8(want) + "\"\n  got  \"" + Utf8(got) + "\"");
}

void CheckNumber(long long got, long long want, const std::string& what) {
  Record(got == want, what, ": want " + std::to_string(want) + ", got " + std::to_string(got));
}

void CheckBytes(const std::string& got, const std::string& want, const std::string& what) {
  Record(got == want, what, "\n  want \"" + Escaped(want) + "\"\n  got  \"" + Escaped(got) + "\"");
}

int FinishChecks() {
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  // A run that checked nothing also returns 1.
  return failed == 0 && passed > 0 ? 0 : 1;
}
