#pragma once

// Stand-in for the plugin's header in the Windows syntax check of the host: its registration
// function only (the real header also declares the plugin's Qt classes).

#include "platform/engine/engine.h"

#define AUTHENTICATION_PLUGIN_EXPORT __declspec(dllexport)

AUTHENTICATION_PLUGIN_EXPORT void AuthenticationPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
