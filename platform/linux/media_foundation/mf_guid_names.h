#pragma once
// Trace text for GUIDs: the published name of every GUID the stand-in knows.
#include <string>
#include "standin/mf_interfaces.h"

namespace standin {

// "MF_MT_SUBTYPE", or "{2cd2d921-c447-44a7-a13c-4adabfc247e3}" for a GUID without a name here.
std::string GuidName(const GUID& guid);

}  // namespace standin
