#include "host/plugin_registrant.h"

#include "platform/engine/engine.h"
#include "platform/plugins/cloud_firestore/cloud_firestore_plugin.h"
#include "platform/plugins/file_selector/file_selector_plugin.h"
#include "platform/plugins/firebase_auth/firebase_auth_plugin.h"
#include "platform/plugins/firebase_core/firebase_core_plugin.h"
#include "platform/plugins/pdf_render/pdf_render_plugin.h"
#include "platform/plugins/printing/printing_plugin.h"
#include "platform/plugins/share_plus/share_plus_plugin.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"

void RegisterHostPlugins(velmorin::engine::Engine *registry)
{
    CloudFirestorePluginRegisterWithRegistrar(registry->registrarForPlugin("CloudFirestorePluginCApi"));
    FileSelectorWindowsRegisterWithRegistrar(registry->registrarForPlugin("FileSelectorWindows"));
    FirebaseAuthPluginRegisterWithRegistrar(registry->registrarForPlugin("FirebaseAuthPluginCApi"));
    FirebaseCorePluginRegisterWithRegistrar(registry->registrarForPlugin("FirebaseCorePluginCApi"));
    PdfRenderPluginRegisterWithRegistrar(registry->registrarForPlugin("PdfRenderPlugin"));
    PrintingPluginRegisterWithRegistrar(registry->registrarForPlugin("PrintingPlugin"));
    SharePlusWindowsPluginCApiRegisterWithRegistrar(registry->registrarForPlugin("SharePlusWindowsPluginCApi"));
    UrlLauncherWindowsRegisterWithRegistrar(registry->registrarForPlugin("UrlLauncherWindows"));
}
