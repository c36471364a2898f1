/*
 * Gives the global PluginState its single definition; a second one would break linking.
 */
#include "plugin/plugin_state.h"

PluginStateRecord PluginState;
