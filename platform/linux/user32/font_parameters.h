#pragma once
// A font as CreateFontW was asked for it: the stand-in keeps only these, since nothing is
// drawn.
#include <string>

#include "standin/win32_types.h"

namespace standin::gdi {

struct FontParameters {
  int height;
  int width;
  int escapement;
  int orientation;
  int weight;
  DWORD italic;
  DWORD underline;
  DWORD strikeOut;
  DWORD charSet;
  DWORD outPrecision;
  DWORD clipPrecision;
  DWORD quality;
  DWORD pitchAndFamily;
  std::u16string faceName;
};

}  // namespace standin::gdi
