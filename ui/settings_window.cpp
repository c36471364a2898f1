#include "ui/settings_window.h"

#include "settings/plugin_state.h"
#include "settings/number_text.h"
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

HWND AddControl(HWND window, HFONT font, Font use, const WCHAR* className, const WCHAR* text, DWORD style, int x, int y,
                int width, int height, int identifier) {
  const HWND control = CreateWindowExW(0, className, text, style, x, y, width, height, window, ControlId(identifier),
                                       PluginState.moduleInstance, nullptr);
  if (use == Font::kWindow) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return control;
}

WPARAM CheckState(bool checked) { return checked ? BST_CHECKED : BST_UNCHECKED; }

// The font lives as long as the window: kept in the window's user data and deleted at
// WM_NCDESTROY, which comes after every control has gone.
void BuildWindow(HWND window) {
  const HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, WL_TEXT("Segoe UI"));
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(font));
  const SettingsFormState form = InitialFormState(ExportSettings);
  constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kSeparator = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ;
  constexpr DWORD kNumberEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NUMBER;

  const HWND qualityRadio =
      AddControl(window, font, Font::kWindow, WL_TEXT("BUTTON"), WL_TEXT("画質指定"),
                 WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 10, 10, 100, 20, IDC_QUALITY_RADIO);
  SendMessageW(qualityRadio, BM_SETCHECK, CheckState(form.qualityRadioChecked), 0);
  const HWND sizeRadio = AddControl(window, font, Font::kWindow, WL_TEXT("BUTTON"), WL_TEXT("ファイルサイズ指定"),
                                    WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 120, 10, 150, 20, IDC_SIZE_RADIO);
  SendMessageW(sizeRadio, BM_SETCHECK, CheckState(form.sizeRadioChecked), 0);
  AddControl(window, font, Font::kWindow, WL_TEXT("STATIC"), WL_TEXT("画質:"), kLabel, 10, 40, 80, 20, 0);
  const HWND slider = AddControl(window, font, Font::kSystem, WL_TEXT("msctls_trackbar32"), WL_TEXT(""),
                                 WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, 90, 37, 150, 25, IDC_QUALITY_SLIDER);
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(kMinVideoQuality, kMaxVideoQuality));
  SendMessageW(slider, TBM_SETPOS, TRUE, form.sliderPosition);
  EnableWindow(slider, form.sliderEnabled);
  AddControl(window, font, Font::kWindow, WL_TEXT("STATIC"), form.qualityValueText.c_str(), kLabel, 250, 40, 30, 20,
             IDC_QUALITY_VALUE);
  AddControl(window, font, Font::kWindow, WL_TEXT("STATIC"), WL_TEXT("目標サイズ(MB):"), kLabel, 10, 70, 100, 20, 0);
  const HWND sizeEdit = AddControl(window, font, Font::kWindow, WL_TEXT("EDIT"), form.sizeEditText.c_str(), kNumberEdit,
                                   115, 67, 80, 22, IDC_SIZE_EDIT);
  EnableWindow(sizeEdit, form.sizeEditEnabled);
  AddControl(window, font, Font::kSystem, WL_TEXT("STATIC"), WL_TEXT(""), kSeparator, 10, 95, 270, 1, 0);
  const HWND fpsCheck =
      AddControl(window, font, Font::kWindow, WL_TEXT("BUTTON"), WL_TEXT("出力動画のフレームレート(fps)を指定する"),
                 WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 105, 250, 20, IDC_FPS_CHECK);
  SendMessageW(fpsCheck, BM_SETCHECK, CheckState(form.fpsChecked), 0);
  AddControl(window, font, Font::kWindow, WL_TEXT("STATIC"), WL_TEXT("FPS:"), kLabel, 30, 130, 30, 20, 0);
  const HWND fpsEdit = AddControl(window, font, Font::kWindow, WL_TEXT("EDIT"), form.fpsEditText.c_str(), kNumberEdit,
                                  65, 127, 80, 22, IDC_FPS_EDIT);
  EnableWindow(fpsEdit, form.fpsEditEnabled);
  AddControl(window, font, Font::kWindow, WL_TEXT("STATIC"), WL_TEXT("(1-200)"), kLabel, 150, 130, 60, 20, 0);
  AddControl(window, font, Font::kSystem, WL_TEXT("STATIC"), WL_TEXT(""), kSeparator, 10, 155, 270, 1, 0);
  AddControl(window, font, Font::kWindow, WL_TEXT("STATIC"), WL_TEXT("音声ビットレート:"), kLabel, 10, 165, 120, 20, 0);
  // The height includes the opened list.
  const HWND audioList = AddControl(window, font, Font::kWindow, WL_TEXT("COMBOBOX"), WL_TEXT(""),
                                    WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 120, 162, 150, 100, IDC_AUDIO_COMBO);
  for (const AudioBitrateChoice& choice : AudioBitrateChoices)
    SendMessageW(audioList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.label));
  SendMessageW(audioList, CB_SETCURSEL, static_cast<WPARAM>(form.audioSelection), 0);
  AddControl(window, font, Font::kWindow, WL_TEXT("BUTTON"), WL_TEXT("保存"), WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
             70, 195, 60, 25, IDOK);
  AddControl(window, font, Font::kWindow, WL_TEXT("BUTTON"), WL_TEXT("キャンセル"),
             WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 140, 195, 70, 25, IDCANCEL);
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
void CloseSettingsWindow(HWND window) {
  GiveHostWindowBack();
  DestroyWindow(window);
  openWindow = nullptr;
}

void SaveAndClose(HWND window) {
  WindowForm form{window};
  ApplySaveSteps(form, ExportSettings);
  SaveSettings();
  CloseSettingsWindow(window);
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
      CloseSettingsWindow(window);
      return 0;
    case WM_COMMAND: {
      const int identifier = LOWORD(wParam);
      const bool clicked = HIWORD(wParam) == BN_CLICKED;
      if (identifier == IDOK) {
        SaveAndClose(window);
        return 0;
      }
      if (identifier == IDCANCEL) {
        CloseSettingsWindow(window);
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
      CloseSettingsWindow(openWindow);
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
    PluginState.closeSettingsWindow = CloseOpenSettingsWindow;
    const int32_t x = CenteredOrigin(host.left, host.right, kSettingsWindowWidth);
    const int32_t y = CenteredOrigin(host.top, host.bottom, kSettingsWindowHeight);
    EnableWindow(hostWindow, FALSE);
    openWindow =
        CreateWindowExW(0, kClassName, WL_TEXT("MP4出力設定"), WS_CAPTION | WS_SYSMENU, x, y, kSettingsWindowWidth,
                        kSettingsWindowHeight, hostWindow, nullptr, instance, nullptr);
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

void CloseOpenSettingsWindow() {
  if (!openWindow) return;
  DestroyWindow(openWindow);
  openWindow = nullptr;
}

void ReleaseSettingsWindow() {
  CloseOpenSettingsWindow();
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
