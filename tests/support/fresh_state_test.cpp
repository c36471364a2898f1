#include "tests/support/fresh_state_test.h"

#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/module_path_control.h"
#include "platform/testing/released_file_control.h"
#include "platform/testing/trace_capture.h"
#include "platform/testing/window_driver.h"
#include "platform/testing/writer_personality.h"
#include "settings/export_settings.h"
#include "settings/plugin_state.h"

namespace {

void ResetProcessState() {
  namespace control = standin::testing;
  ExportSettings = ExportSettingsRecord{};
  PluginState = PluginStateRecord{};
  control::ResetControls();
  // The returned boxes and lines are dropped here: taking them is what empties the logs.
  control::TakeMessageBoxes();
  control::TakeTraceLines();
  control::ClearUserActions();
  control::ClearModulePath();
  control::ResetWriterPersonality();
  control::SetConverterThreads(0);
  control::KeepEncoderPictures(false);
  control::KeepReleasedWriterFiles(control::ReleasedFiles::kOpenAMoment);
  control::CloseReleasedWriterFiles();
}

}  // namespace

FreshStateTest::FreshStateTest() { ResetProcessState(); }

void FreshStateTest::TearDown() { ResetProcessState(); }
