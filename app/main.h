#pragma once

#include "platform/toolkit/page.h"

#include <QMetaObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::toolkit {
class App;
}

namespace velmorin::app {

// The application's entry: initialises the cloud app with the build's options (a failure ends it
// before any view exists), picks the start PDF and starts the root view.
QCoro::Task<> main(QStringList arguments);

// The first argument when it ends in ".pdf" in any letter case, unchanged; otherwise none.
std::optional<QString> startPdfFrom(const QStringList &arguments);

// The root view: title "VelmorinPDF", the brand theme, the home screen given the start PDF.
class VelmorinPDF
{
public:
    explicit VelmorinPDF(std::optional<QString> startPdf)
        : m_startPdf(std::move(startPdf))
    {
    }

    const std::optional<QString> &startPdf() const { return m_startPdf; }
    // Builds the root widget; the caller owns it.
    toolkit::App *build() const;

private:
    std::optional<QString> m_startPdf;
};

// The home screen: the gradient bar with the support and account entries and the seven tool tiles.
// Follows the signed-in user and opens the start PDF in the reader after its first frame.
class HomePage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit HomePage(std::optional<QString> startPdf, QWidget *parent = nullptr);
    ~HomePage() override;

    void rebuild() override;

    // Pushes a page above the home screen and returns at once; the home screen rebuilds when it
    // is popped, if it is still shown.
    void open(toolkit::Page *page);
    // Lets the user pick one PDF and opens it in the reader.
    QCoro::Task<> openReader();

private:
    std::optional<QString> m_startPdf;
    QMetaObject::Connection m_authSubscription;
};

} // namespace velmorin::app
