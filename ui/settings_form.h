#pragma once
// The settings window's form logic, free of any window system: what every element shows
// when the window opens, which elements a click enables, and what "保存" reads, brings
// into range and stores, in its order.
#include <cstdint>
#include <iterator>

#include "settings/export_settings.h"
#include "settings/wide_text_types.h"

// An edit box is read into this many UTF-16 units: at most 31 characters and the NUL.
inline constexpr int kFormTextUnits = 32;

struct SettingsFormState {
  bool qualityRadioChecked;
  bool sizeRadioChecked;
  int32_t sliderPosition;  // in the slider's range 1..100
  bool sliderEnabled;
  WideText qualityValueText;  // beside the slider
  WideText sizeEditText;      // whole megabytes
  bool sizeEditEnabled;
  bool fpsChecked;
  WideText fpsEditText;
  bool fpsEditEnabled;
  int32_t audioSelection;  // index into AudioBitrateChoices
};

SettingsFormState InitialFormState(const ExportSettingsRecord& settings);

// The window's outer size in pixels.
inline constexpr int32_t kSettingsWindowWidth = 300;
inline constexpr int32_t kSettingsWindowHeight = 270;

// Where a window of `size` pixels starts to be centred on the span [start, end), in
// 32-bit arithmetic with the division truncating toward zero: a span 3 pixels short
// gives start - 1. Wraps as 32-bit arithmetic would rather than overflow.
int32_t CenteredOrigin(int32_t start, int32_t end, int32_t size);

// After a click on a mode radio button: the slider belongs to quality mode, the size
// edit to target-size mode.
struct ModeEnabling {
  bool slider;
  bool sizeEdit;
};
ModeEnabling EnablingForMode(bool useTargetSize);

// The megabytes the size edit shows: truncated toward zero (150.7 shows 150); NaN shows 0
// and a value beyond the 32-bit range the nearer limit, where a plain conversion is undefined.
int32_t WholeMegabytes(double targetSizeMB);

// The list item of a bitrate: the last index holding it, or 0 when none does.
int32_t AudioSelectionFor(int32_t audioBitrate);

// Edit text as "保存" stores it: read as _wtof and _wtoi read, then brought into range.
double TargetSizeFromText(WideView text);
int32_t OutputFpsFromText(WideView text);

// "保存", steps 1 to 5. `form` reads the window's elements, each at most once and only
// when the step needs it:
//   bool SizeRadioChecked();        int32_t SliderPosition();
//   void ReadSizeText(WCHAR* text, int units);   (NUL-terminated, at most units - 1)
//   bool FpsChecked();
//   void ReadFpsText(WCHAR* text, int units);
//   int32_t AudioSelection();       (-1 when nothing is selected)
template <class Form>
void ApplySaveSteps(Form& form, ExportSettingsRecord& settings) {
  settings.UseTargetSize = form.SizeRadioChecked();
  if (settings.UseTargetSize) {
    WCHAR text[kFormTextUnits] = {};
    form.ReadSizeText(text, kFormTextUnits);
    settings.TargetSizeMB = TargetSizeFromText(text);
  } else {
    settings.VideoQuality = form.SliderPosition();
  }
  settings.UseCustomFPS = form.FpsChecked();
  if (settings.UseCustomFPS) {
    WCHAR text[kFormTextUnits] = {};
    form.ReadFpsText(text, kFormTextUnits);
    settings.OutputFPS = OutputFpsFromText(text);
  }
  const int32_t selection = form.AudioSelection();
  if (selection >= 0 && selection < static_cast<int32_t>(std::size(AudioBitrateChoices)))
    settings.AudioBitrate = AudioBitrateChoices[selection].value;
}
