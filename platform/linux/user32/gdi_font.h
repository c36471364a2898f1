#pragma once
// The stand-in's fonts: the table of live ones and what each was made with.
#include "platform/linux/user32/font_parameters.h"
#include "standin/user32.h"

namespace standin::gdi {

// The live font of this handle, or null.
const FontParameters* FindFont(HFONT font);
int LiveFontCount();
// Fonts deleted while a live window still had them set: the window would draw with a dead font.
int FontsDeletedInUse();

}  // namespace standin::gdi
