#pragma once
// The configuration-text entry point of the plug-in table.
#include "wchar_type.h"

// The summary of ExportSettings as they stand now, in a buffer the plug-in owns; the
// pointer stays valid until the next call. Never throws: without memory to compose
// the text it gives the empty text.
const WCHAR* DescribeSettings() noexcept;
