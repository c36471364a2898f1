#pragma once
// UTF-8 (the terminal's and Linux's file names) to and from UTF-16 (the plug-in's text).
#include <string>
#include <string_view>

// Unpaired surrogates and invalid bytes become U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);
