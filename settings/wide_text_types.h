#pragma once
// Owned and borrowed UTF-16 text of the platform's WCHAR, in both builds.
#include <string>
#include <string_view>

#include "wchar_type.h"

using WideText = std::basic_string<WCHAR>;
using WideView = std::basic_string_view<WCHAR>;
