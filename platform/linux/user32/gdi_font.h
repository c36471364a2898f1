#pragma once
// The stand-in's fonts: only their creation parameters, since nothing is drawn.
#include <string>

#include "standin/user32.h"

namespace standin::gdi {

struct FontRecord {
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

// The live font of this handle, or null.
const FontRecord* FindFont(HFONT font);
int LiveFontCount();
// Fonts deleted while a live window still had them set: the window would draw with a dead font.
int FontsDeletedInUse();

}  // namespace standin::gdi
