#pragma once

// Stand-in for the plugin's header in the Windows syntax check of the host: its registration
// function only (the real header also declares the plugin's Qt classes).

#include "platform/engine/engine.h"

void SharingPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
