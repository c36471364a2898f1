#pragma once
// The option a mistyped one most likely meant.
#include <string>
#include <vector>

// The name in known nearest to typed, when few enough letters part them to call it a
// slip (two edits, one for a name of four letters or fewer); empty otherwise.
std::string NearestOption(const std::string& typed, const std::vector<std::string>& known);
