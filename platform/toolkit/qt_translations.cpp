#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTranslator>

namespace velmorin::toolkit {

namespace {

Q_LOGGING_CATEGORY(translationsLog, "velmorin.toolkit.translations")

QPointer<QTranslator> &installedTranslator()
{
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

bool QtTranslations::install(const QLocale &locale)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    if (QTranslator *previous = installedTranslator()) {
        QCoreApplication::removeTranslator(previous);
        delete previous;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(application);
    // "qtbase" holds the widgets' texts; "qt" is the meta catalogue that older layouts ship alone.
    for (const QString &catalogue : {QStringLiteral("qtbase"), QStringLiteral("qt")}) {
        if (translator->load(locale, catalogue, QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            installedTranslator() = translator;
            return true;
        }
    }
    delete translator;
    if (locale.language() != QLocale::English && locale.language() != QLocale::C)
        qCInfo(translationsLog, "no Qt translations for %s in %s", qUtf8Printable(locale.name()),
               qUtf8Printable(folder));
    return false;
}

} // namespace velmorin::toolkit

namespace {

// Runs as the process's QCoreApplication is built (or at once when the toolkit is loaded later).
void installQtTranslationsForSystemLocale()
{
    velmorin::toolkit::QtTranslations::install();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installQtTranslationsForSystemLocale)
