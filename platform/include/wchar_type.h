#pragma once
// UTF-16 text in both builds: WCHAR is wchar_t on Windows and char16_t on Linux,
// 16 bits either way, and WL_TEXT("...") is a literal of that type.
#ifdef _WIN32
typedef wchar_t WCHAR;
#define WL_TEXT(s) L"" s
#else
typedef char16_t WCHAR;
#define WL_TEXT(s) u"" s
#endif
static_assert(sizeof(WCHAR) == 2, "text crosses the host boundary as 16-bit units");
