// The one function the engine resolves in app.so.

#include "app/main.h"
#include "platform/engine/binding.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The cloud app could not be initialised, so no view will ever show: tell the user, then end the
// process with a non-zero code instead of leaving a hidden window behind.
void failStart(const QString &reason)
{
    std::fprintf(stderr, "velmorinpdf: start-up failed: %s\n", reason.toLocal8Bit().constData());
    std::fflush(stderr);
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("velmorinpdf"),
                                QStringLiteral("Não foi possível iniciar o VelmorinPDF.\n\n%1").arg(reason));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [] { std::_Exit(3); });
    box->open();
}

QCoro::Task<> run(QStringList arguments)
{
    try {
        co_await velmorin::app::main(std::move(arguments));
    } catch (const std::exception &error) {
        failStart(QString::fromUtf8(error.what()));
    }
}

} // namespace

extern "C" Q_DECL_EXPORT void velmorin_app_entry(const std::vector<std::string> *arguments)
{
    QStringList list;
    if (arguments) {
        for (const std::string &argument : *arguments)
            list << QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
    }
    velmorin::engine::Binding::detach(run(std::move(list)), "start-up");
}
