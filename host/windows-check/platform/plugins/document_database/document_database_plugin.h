#pragma once

// Stand-in for the plugin's header in the Windows syntax check of the host: its registration
// function only (the real header also declares the plugin's Qt classes).

#include "platform/engine/engine.h"

#define DOCUMENT_DATABASE_PLUGIN_EXPORT __declspec(dllexport)

DOCUMENT_DATABASE_PLUGIN_EXPORT void DocumentDatabasePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
