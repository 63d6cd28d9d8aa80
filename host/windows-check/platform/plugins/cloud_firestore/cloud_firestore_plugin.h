#pragma once

// Stand-in for the plugin's header in the Windows syntax check of the host: its registration
// function only (the real header also declares the plugin's Qt classes).

#include "platform/engine/engine.h"

#define CLOUD_FIRESTORE_PLUGIN_EXPORT __declspec(dllexport)

CLOUD_FIRESTORE_PLUGIN_EXPORT void CloudFirestorePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
