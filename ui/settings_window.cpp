#include "ui/settings_window.h"

#include "settings/number_text.h"
#include "settings/plugin_state.h"
#include "settings/settings_file.h"
#include "ui/settings_form.h"

namespace {

constexpr const WCHAR* kClassName = WL_TEXT("WavelarkConfig");
// IDC_ARROW in its wide form, whether or not the build defines UNICODE.
const LPCWSTR kArrowCursor = MAKEINTRESOURCEW(32512);

// Once per load of the library, whatever RegisterClassW answered.
bool classRegistered = false;
HINSTANCE classInstance = nullptr;  // the instance the class was registered with

HWND openWindow = nullptr;    // the open settings window, or null
HWND disabledHost = nullptr;  // the host window the open settings window disabled, or null

HMENU ControlId(int identifier) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(identifier)); }

// The slider and the separators keep the system font; every other control gets the
// window's, even when it could not be made (a null font is the system font again).
enum class Font { kWindow, kSystem };

WPARAM CheckState(bool checked) { return checked ? BST_CHECKED : BST_UNCHECKED; }

constexpr const WCHAR* kButton = WL_TEXT("BUTTON");
constexpr const WCHAR* kStatic = WL_TEXT("STATIC");
constexpr const WCHAR* kEdit = WL_TEXT("EDIT");
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kSeparator = kChild | SS_ETCHEDHORZ;
constexpr DWORD kNumberEdit = kChild | WS_BORDER | ES_NUMBER;

// Client coordinates, in pixels.
struct Placement {
  int x, y, width, height;
};

struct ControlLayout {
  const WCHAR* className;
  const WCHAR* text;  // null: the form's text for this control (FormText)
  DWORD style;
  Placement place;
  int identifier;  // 0 for labels and separators, which nothing looks up
  Font font;
};

// In creation order, which is also the order of the window's children.
constexpr ControlLayout kControls[] = {
    {.className = kButton,
     .text = WL_TEXT("画質指定"),
     .style = kChild | WS_GROUP | BS_AUTORADIOBUTTON,
     .place = {10, 10, 100, 20},
     .identifier = IDC_QUALITY_RADIO,
     .font = Font::kWindow},
    {.className = kButton,
     .text = WL_TEXT("ファイルサイズ指定"),
     .style = kChild | BS_AUTORADIOBUTTON,
     .place = {120, 10, 150, 20},
     .identifier = IDC_SIZE_RADIO,
     .font = Font::kWindow},
    {.className = kStatic,
     .text = WL_TEXT("画質:"),
     .style = kChild,
     .place = {10, 40, 80, 20},
     .identifier = 0,
     .font = Font::kWindow},
    {.className = WL_TEXT("msctls_trackbar32"),
     .text = WL_TEXT(""),
     .style = kChild | TBS_AUTOTICKS,
     .place = {90, 37, 150, 25},
     .identifier = IDC_QUALITY_SLIDER,
     .font = Font::kSystem},
    {.className = kStatic,
     .text = nullptr,
     .style = kChild,
     .place = {250, 40, 30, 20},
     .identifier = IDC_QUALITY_VALUE,
     .font = Font::kWindow},
    {.className = kStatic,
     .text = WL_TEXT("目標サイズ(MB):"),
     .style = kChild,
     .place = {10, 70, 100, 20},
     .identifier = 0,
     .font = Font::kWindow},
    {.className = kEdit,
     .text = nullptr,
     .style = kNumberEdit,
     .place = {115, 67, 80, 22},
     .identifier = IDC_SIZE_EDIT,
     .font = Font::kWindow},
    {.className = kStatic,
     .text = WL_TEXT(""),
     .style = kSeparator,
     .place = {10, 95, 270, 1},
     .identifier = 0,
     .font = Font::kSystem},
    {.className = kButton,
     .text = WL_TEXT("出力動画のフレームレート(fps)を指定する"),
     .style = kChild | BS_AUTOCHECKBOX,
     .place = {10, 105, 250, 20},
     .identifier = IDC_FPS_CHECK,
     .font = Font::kWindow},
    {.className = kStatic,
     .text = WL_TEXT("FPS:"),
     .style = kChild,
     .place = {30, 130, 30, 20},
     .identifier = 0,
     .font = Font::kWindow},
    {.className = kEdit,
     .text = nullptr,
     .style = kNumberEdit,
     .place = {65, 127, 80, 22},
     .identifier = IDC_FPS_EDIT,
     .font = Font::kWindow},
    {.className = kStatic,
     .text = WL_TEXT("(1-200)"),
     .style = kChild,
     .place = {150, 130, 60, 20},
     .identifier = 0,
     .font = Font::kWindow},
    {.className = kStatic,
     .text = WL_TEXT(""),
     .style = kSeparator,
     .place = {10, 155, 270, 1},
     .identifier = 0,
     .font = Font::kSystem},
    {.className = kStatic,
     .text = WL_TEXT("音声ビットレート:"),
     .style = kChild,
     .place = {10, 165, 120, 20},
     .identifier = 0,
     .font = Font::kWindow},
    // The height includes the opened list.
    {.className = WL_TEXT("COMBOBOX"),
     .text = WL_TEXT(""),
     .style = kChild | CBS_DROPDOWNLIST,
     .place = {120, 162, 150, 100},
     .identifier = IDC_AUDIO_COMBO,
     .font = Font::kWindow},
    {.className = kButton,
     .text = WL_TEXT("保存"),
     .style = kChild | BS_DEFPUSHBUTTON,
     .place = {70, 195, 60, 25},
     .identifier = IDOK,
     .font = Font::kWindow},
    {.className = kButton,
     .text = WL_TEXT("キャンセル"),
     .style = kChild | BS_PUSHBUTTON,
     .place = {140, 195, 70, 25},
     .identifier = IDCANCEL,
     .font = Font::kWindow},
};

const WCHAR* FormText(const SettingsFormState& form, int identifier) {
  if (identifier == IDC_QUALITY_VALUE) return form.qualityValueText.c_str();
  if (identifier == IDC_SIZE_EDIT) return form.sizeEditText.c_str();
  return form.fpsEditText.c_str();
}

// What a control is told right after it is made, before the next one is.
void SetUpControl(HWND control, int identifier, const SettingsFormState& form) {
  switch (identifier) {
    case IDC_QUALITY_RADIO:
      SendMessageW(control, BM_SETCHECK, CheckState(form.qualityRadioChecked), 0);
      break;
    case IDC_SIZE_RADIO:
      SendMessageW(control, BM_SETCHECK, CheckState(form.sizeRadioChecked), 0);
      break;
    case IDC_QUALITY_SLIDER:
      SendMessageW(control, TBM_SETRANGE, TRUE, MAKELPARAM(kMinVideoQuality, kMaxVideoQuality));
      SendMessageW(control, TBM_SETPOS, TRUE, form.sliderPosition);
      EnableWindow(control, form.sliderEnabled);
      break;
    case IDC_SIZE_EDIT:
      EnableWindow(control, form.sizeEditEnabled);
      break;
    case IDC_FPS_CHECK:
      SendMessageW(control, BM_SETCHECK, CheckState(form.fpsChecked), 0);
      break;
    case IDC_FPS_EDIT:
      EnableWindow(control, form.fpsEditEnabled);
      break;
    case IDC_AUDIO_COMBO:
      for (const AudioBitrateChoice& choice : AudioBitrateChoices)
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.label));
      SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(form.audioSelection), 0);
      break;
    default:
      break;
  }
}

// The font lives as long as the window: kept in the window's user data and deleted at
// WM_NCDESTROY, which comes after every control has gone.
void BuildWindow(HWND window) {
  const HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, WL_TEXT("Segoe UI"));
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(font));
  const SettingsFormState form = InitialFormState(ExportSettings);
  for (const ControlLayout& layout : kControls) {
    const Placement& at = layout.place;
    const HWND control = CreateWindowExW(
        0, layout.className, layout.text ? layout.text : FormText(form, layout.identifier), layout.style, at.x, at.y,
        at.width, at.height, window, ControlId(layout.identifier), PluginState.moduleInstance, nullptr);
    if (layout.font == Font::kWindow) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SetUpControl(control, layout.identifier, form);
  }
}

void DeleteWindowFont(HWND window) {
  const auto font = reinterpret_cast<HFONT>(SetWindowLongPtrW(window, GWLP_USERDATA, 0));
  if (font) DeleteObject(font);
}

// The elements "保存" reads, in the form ApplySaveSteps asks for them.
struct WindowForm {
  HWND window;

  bool Checked(int identifier) const {
    return SendMessageW(GetDlgItem(window, identifier), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  bool SizeRadioChecked() const { return Checked(IDC_SIZE_RADIO); }
  int32_t SliderPosition() const {
    return static_cast<int32_t>(SendMessageW(GetDlgItem(window, IDC_QUALITY_SLIDER), TBM_GETPOS, 0, 0));
  }
  void ReadSizeText(WCHAR* text, int units) const { GetDlgItemTextW(window, IDC_SIZE_EDIT, text, units); }
  bool FpsChecked() const { return Checked(IDC_FPS_CHECK); }
  void ReadFpsText(WCHAR* text, int units) const { GetDlgItemTextW(window, IDC_FPS_EDIT, text, units); }
  int32_t AudioSelection() const {
    return static_cast<int32_t>(SendMessageW(GetDlgItem(window, IDC_AUDIO_COMBO), CB_GETCURSEL, 0, 0));
  }
};

void GiveHostWindowBack() {
  if (!disabledHost) return;
  EnableWindow(disabledHost, TRUE);
  disabledHost = nullptr;
}

// The host window is enabled before the settings window goes, so that the system hands
// the activation back to it.
void EndSettingsDialog(HWND window) {
  GiveHostWindowBack();
  DestroyWindow(window);
  openWindow = nullptr;
}

void SaveAndClose(HWND window) {
  WindowForm form{window};
  ApplySaveSteps(form, ExportSettings);
  SaveSettings();
  EndSettingsDialog(window);
}

void ShowModeControls(HWND window, bool useTargetSize) {
  const ModeEnabling mode = EnablingForMode(useTargetSize);
  EnableWindow(GetDlgItem(window, IDC_QUALITY_SLIDER), mode.slider);
  EnableWindow(GetDlgItem(window, IDC_SIZE_EDIT), mode.sizeEdit);
}

LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      BuildWindow(window);
      return 0;
    case WM_DESTROY:
      GiveHostWindowBack();
      openWindow = nullptr;
      return 0;
    case WM_NCDESTROY:
      DeleteWindowFont(window);
      break;
    case WM_CLOSE:
      EndSettingsDialog(window);
      return 0;
    case WM_COMMAND: {
      const int identifier = LOWORD(wParam);
      const bool clicked = HIWORD(wParam) == BN_CLICKED;
      if (identifier == IDOK) {
        SaveAndClose(window);
        return 0;
      }
      if (identifier == IDCANCEL) {
        EndSettingsDialog(window);
        return 0;
      }
      if (clicked && identifier == IDC_QUALITY_RADIO) ShowModeControls(window, false);
      if (clicked && identifier == IDC_SIZE_RADIO) ShowModeControls(window, true);
      if (clicked && identifier == IDC_FPS_CHECK) {
        const LRESULT state = SendMessageW(GetDlgItem(window, IDC_FPS_CHECK), BM_GETCHECK, 0, 0);
        EnableWindow(GetDlgItem(window, IDC_FPS_EDIT), state == BST_CHECKED);
      }
      break;
    }
    case WM_HSCROLL: {
      // A window's own scroll bar reports with a null lParam; only the slider counts.
      const HWND slider = GetDlgItem(window, IDC_QUALITY_SLIDER);
      if (slider && lParam == reinterpret_cast<LPARAM>(slider)) {
        const auto position = static_cast<int32_t>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        SetDlgItemTextW(window, IDC_QUALITY_VALUE, DecimalText(position).c_str());
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterSettingsClass(HINSTANCE instance) {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = SettingsWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, kArrowCursor);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);
}

// No dialog keyboard handling: Enter and Esc press no button. A quit message is kept
// and posted again once the window is gone, so the host's own loop still ends.
void RunModalLoop() {
  bool quit = false;
  WPARAM quitCode = 0;
  MSG message{};
  while (openWindow) {
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == -1) {
      // Nothing can arrive any more; waiting on would never end.
      EndSettingsDialog(openWindow);
      break;
    }
    if (result == 0) {
      quit = true;
      quitCode = message.wParam;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

// After an exception: the window goes and the host window comes back, whatever state
// the failure left.
void RecoverFromFailure() noexcept {
  try {
    if (openWindow) DestroyWindow(openWindow);
  } catch (...) {
  }
  openWindow = nullptr;
  try {
    GiveHostWindowBack();
  } catch (...) {
    disabledHost = nullptr;
  }
}

void ReleaseSettingsClass() noexcept {
  if (!classRegistered) return;
  classRegistered = false;
  try {
    UnregisterClassW(kClassName, classInstance);
  } catch (...) {
  }
}

}  // namespace

bool ShowSettings(HWND hostWindow, HINSTANCE instance) {
  try {
    if (openWindow) {
      SetForegroundWindow(openWindow);
      return true;
    }
    if (!classRegistered) {
      classRegistered = true;
      classInstance = instance;
      RegisterSettingsClass(instance);
    }
    // An unreadable host rectangle counts as an empty one at the origin.
    RECT host{};
    GetWindowRect(hostWindow, &host);
    disabledHost = hostWindow;
    const int32_t x = CenteredOrigin(host.left, host.right, kSettingsWindowWidth);
    const int32_t y = CenteredOrigin(host.top, host.bottom, kSettingsWindowHeight);
    EnableWindow(hostWindow, FALSE);
    openWindow = CreateWindowExW(0, kClassName, WL_TEXT("MP4出力設定"), WS_CAPTION | WS_SYSMENU, x, y,
                                 kSettingsWindowWidth, kSettingsWindowHeight, hostWindow, nullptr, instance, nullptr);
    if (!openWindow) {
      EnableWindow(disabledHost, TRUE);
      disabledHost = nullptr;
      return false;
    }
    ShowWindow(openWindow, SW_SHOW);
    UpdateWindow(openWindow);
    RunModalLoop();
    return true;
  } catch (...) {
    RecoverFromFailure();
    return false;
  }
}

HWND OpenSettingsWindow() { return openWindow; }

HWND DisabledHostWindow() { return disabledHost; }

void DestroyOpenSettingsWindow() {
  if (!openWindow) return;
  DestroyWindow(openWindow);
  openWindow = nullptr;
}

void UnloadSettingsWindow() {
  DestroyOpenSettingsWindow();
  ReleaseSettingsClass();
  if (disabledHost && !IsWindowEnabled(disabledHost)) {
    EnableWindow(disabledHost, TRUE);
    disabledHost = nullptr;
  }
}

LRESULT SettingsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleMessage(window, message, wParam, lParam);
  } catch (...) {
    // A creation that failed half-way is refused, so no half-built window is shown.
    return message == WM_CREATE ? -1 : 0;
  }
}
