#pragma once
// The save path the editor hands the plug-in, made from the --output the user gave.
#include <optional>
#include <string>

// Absolute, its folder as the kernel resolves it (a link on the way followed, and a `..`
// after a link taken from where the link leads), the name as given: the file the export
// writes is the one the kernel would open under the given path, which the checks of the
// options (the input is not the output) looked at. A folder that cannot be resolved is
// left as given, for the checks to name.
std::string SavePathFor(const std::string& output);

// The plug-in takes its path in UTF-16, which carries only text: a path whose bytes are
// not UTF-8 would reach it as another name. Why it cannot be carried, naming the bytes
// as \xHH; nothing when it can.
std::optional<std::string> SavePathRefusal(const std::string& output);
