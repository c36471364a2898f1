#pragma once
// UTF-16 <-> UTF-8 for the stand-in's boundary with Linux (file names, standard error).
#include <string>
#include <string_view>

namespace standin {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Invalid bytes become U+FFFD.
std::u16string FromUtf8(std::string_view text);
// A Windows-form path ('\' separators) as a Linux path ('/' separators), in UTF-8.
std::string ToLinuxPath(std::u16string_view windowsPath);

}  // namespace standin
