#pragma once
// The editor's timeline comes from a file on disk and nothing else: a name is a path,
// never a URL or a protocol, and what is not a regular file is named for what it is.
#include <string>

// Empty when path is a regular file this process may read; otherwise a short reason
// such as "is a folder, not a file" or "no such file".
std::string LocalFileProblem(const std::string& path);

// Opens path for reading and checks, on the open descriptor, that it is a regular file
// (a FIFO is opened without waiting for a writer). -1 with the reason in problem.
int OpenLocalFile(const std::string& path, std::string* problem);
