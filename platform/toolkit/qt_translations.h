#pragma once

#include "toolkit_export.h"

#include <QLocale>

namespace velmorin::toolkit {

// Qt's own translations of its standard texts (file dialogs, the context menus of text fields, message
// boxes), from Qt's translations folder. Every process that links the toolkit installs them for the
// system locale as its QCoreApplication is built, so the host's dialogs and the app's widgets speak the
// user's language; a locale without a catalogue keeps Qt's English texts.
class VELMORIN_TOOLKIT_EXPORT QtTranslations
{
public:
    QtTranslations() = delete;

    // Installs the catalogues ("qtbase", or the older "qt") for locale on the running application,
    // replacing the ones a previous call installed. Returns whether one was found. UI thread only.
    static bool install(const QLocale &locale = QLocale::system());
};

} // namespace velmorin::toolkit
