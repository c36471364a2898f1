#pragma once
// The stand-in's own trace: one line on standard error, "<operation>: <text>", for each
// call it refuses, each system call that fails under it and each value it had to change,
// as a platform's trace would give them. Results and the plug-in's messages stay as they
// are; the line only says why. Safe from any thread; a line is written whole.
#include <string>

namespace standin {

void TraceLine(const char* operation, const std::string& text);

}  // namespace standin
