/*
 * Hands out made-up font handles and remembers the parameters behind each, so a font is live
 * exactly as long as its entry in one function-local table. CreateFontW adds the entry and
 * DeleteObject removes it, checking the window registry for windows that still have the font set.
 */
#include "platform/linux/user32/gdi_font.h"

#include <map>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/user32/window_registry.h"

namespace standin::gdi {
namespace {

struct FontTable {
  std::map<HGDIOBJ, FontParameters> fonts;
  uintptr_t nextHandle = 0x40000000;
  int deletedInUse = 0;
};

FontTable& Table() {
  static FontTable table;
  return table;
}

}  // namespace

const FontParameters* FindFont(HFONT font) {
  const auto& fonts = Table().fonts;
  const auto it = fonts.find(font);
  return it == fonts.end() ? nullptr : &it->second;
}

int LiveFontCount() { return static_cast<int>(Table().fonts.size()); }

int FontsDeletedInUse() { return Table().deletedInUse; }

}  // namespace standin::gdi

using namespace standin::gdi;

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName) {
  if (FAILED(standin::EnterOperation("CreateFontW"))) return nullptr;
  FontTable& table = Table();
  // Stepped before use, so the first handle is 0x40000010 and a deleted font's handle doesn't come
  // back for a newer one.
  table.nextHandle += 0x10;
  const auto font = reinterpret_cast<HFONT>(table.nextHandle);
  table.fonts.emplace(
      font, FontParameters{height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                           outPrecision, clipPrecision, quality, pitchAndFamily, faceName ? faceName : u""});
  return font;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (FAILED(standin::EnterOperation("DeleteObject"))) return FALSE;
  FontTable& table = Table();
  // erase gives the number of entries removed, so an unknown handle or a second delete ends here,
  // uncounted.
  if (!table.fonts.erase(object)) return FALSE;
  // Adds one for each window holding the font: set on three controls, it adds 3.
  for (const auto& [handle, window] : standin::windows::State().windows)
    if (window->font == object) ++table.deletedInUse;
  return TRUE;
}
