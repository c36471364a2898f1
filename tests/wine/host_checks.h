#pragma once
// Checks of the Wine test host. A failed check prints what was expected and what came;
// the host ends with the line "N passed, N failed" and a non-zero status on any failure.
#include <string>

void Check(bool ok, const std::string& what);
void CheckText(const std::wstring& got, const std::wstring& want, const std::string& what);
void CheckNumber(long long got, long long want, const std::string& what);
void CheckBytes(const std::string& got, const std::string& want, const std::string& what);

// Prints the closing line; the process status to return.
int FinishChecks();

std::string Utf8(const std::wstring& text);
