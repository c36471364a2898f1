#include "base/plugin_state.h"

PluginStateRecord PluginState;
