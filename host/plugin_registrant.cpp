/*
 * Hands the engine the native plugins: for each one it asks the engine for a registrar under the
 * plugin's name and passes it to that plugin's registration function. The eight plugins are
 * registered one after another in a fixed sequence.
 */
#include "host/plugin_registrant.h"

#include "platform/engine/engine.h"
#include "platform/plugins/app_core/app_core_plugin.h"
#include "platform/plugins/authentication/authentication_plugin.h"
#include "platform/plugins/document_database/document_database_plugin.h"
#include "platform/plugins/file_dialogs/file_dialogs_plugin.h"
#include "platform/plugins/page_rendering/page_rendering_plugin.h"
#include "platform/plugins/printing/printing_plugin.h"
#include "platform/plugins/sharing/sharing_plugin.h"
#include "platform/plugins/url_opening/url_opening_plugin.h"

// `registry` is dereferenced on each of the eight calls without a check, so it must point to a
// live engine.
void RegisterHostPlugins(velmorin::engine::Engine *registry)
{
    DocumentDatabasePluginRegisterWithRegistrar(registry->registrarForPlugin("DocumentDatabasePlugin"));
    FileDialogsPluginRegisterWithRegistrar(registry->registrarForPlugin("FileDialogsPlugin"));
    AuthenticationPluginRegisterWithRegistrar(registry->registrarForPlugin("AuthenticationPlugin"));
    AppCorePluginRegisterWithRegistrar(registry->registrarForPlugin("AppCorePlugin"));
    PageRenderingPluginRegisterWithRegistrar(registry->registrarForPlugin("PageRenderingPlugin"));
    PrintingPluginRegisterWithRegistrar(registry->registrarForPlugin("PrintingPlugin"));
    SharingPluginRegisterWithRegistrar(registry->registrarForPlugin("SharingPlugin"));
    UrlOpeningPluginRegisterWithRegistrar(registry->registrarForPlugin("UrlOpeningPlugin"));
}
