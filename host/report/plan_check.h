#pragma once
// What the plug-in's own encode plan makes of a job, worked out before the export by the
// same rules: a job its arithmetic cannot carry is refused here with the reason, which
// the plug-in's set-up message does not give, and an export that will hold fewer frames
// than the timeline is said to. plan is the run's, MakeEncodePlan(job, settings), made once
// and handed to each check.
#include <optional>
#include <string>

#include "abi/host_interface.h"
#include "encoder/encode_plan.h"
#include "settings/export_settings.h"

// Whether the plan carries the job; false with the reason in *error.
bool PlanCarries(const OutputJob& job, const ExportSettingsRecord& settings, const EncodePlan& plan,
                 std::string* error);
std::optional<std::string> PlanWarning(const OutputJob& job, const ExportSettingsRecord& settings,
                                       const EncodePlan& plan);
