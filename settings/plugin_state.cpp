/*
 * Defines the one shared record; both its pointers start null.
 */
#include "settings/plugin_state.h"

PluginStateRecord PluginState;
