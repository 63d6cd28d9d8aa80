/*
 * Drives the compress screen from two pieces of state, m_busy and m_resultPath. pickAndCompress
 * changes them around the awaited compression, and each change is followed by rebuild. rebuild
 * sets the button, the spinner and the result area, and remakes the card rows from the stored
 * sizes. fmt and reductionText turn the byte counts into the card's texts. Sharing reads only
 * m_resultPath, so it acts on the result currently held. After every await the coroutine checks a
 * QPointer and isStillShown, because the page may be gone or hidden by then.
 */
#include "app/compress_pdf_page.h"

#include "app/pdf_tools.h"
#include "platform/engine/binding.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/packages/sharing/sharing.h"
#include "platform/toolkit/card.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

CompressPdfPage::CompressPdfPage(QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(u"CompressPdfPage"_s);
    setTopBar(new toolkit::TopBar(u"Comprimir PDF"_s));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_pickButton = new toolkit::ElevatedButton(u"Selecionar e comprimir"_s, u"compress"_s);
    m_pickButton->setObjectName(u"pickButton"_s);
    connect(m_pickButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(pickAndCompress(), "compress a PDF"); });
    column->addWidget(m_pickButton);

    m_progress = new toolkit::CircularProgress;
    m_progress->setObjectName(u"progress"_s);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_resultArea = new QWidget;
    m_resultArea->setObjectName(u"resultArea"_s);
    auto *result = new QVBoxLayout(m_resultArea);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(12);
    m_card = new toolkit::Card;
    m_card->setObjectName(u"resultCard"_s);
    m_card->setPadding(16);
    result->addWidget(m_card);
    m_shareButton = new toolkit::ElevatedButton(u"Compartilhar resultado"_s, u"share"_s);
    m_shareButton->setObjectName(u"shareButton"_s);
    connect(m_shareButton, &QAbstractButton::clicked, this, &CompressPdfPage::shareResult);
    result->addWidget(m_shareButton);
    column->addWidget(m_resultArea);
    column->addStretch(1);

    setBody(body);
    // The first rebuild hides the spinner and the empty result area before the page is first
    // shown.
    rebuild();
}

QString CompressPdfPage::fmt(qint64 bytes)
{
    // QString::number ignores the locale: always a point and no grouping.
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    // 1048576 is 1024 * 1024. For example, 1536 bytes gives "1.5 KB" and 2621440 bytes gives "2.50
    // MB".
    if (bytes < 1048576)
        return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + u" KB"_s;
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 2) + u" MB"_s;
}

QString CompressPdfPage::reductionText(qint64 before, qint64 after)
{
    // A before of zero or less gives 0 instead of dividing by it. For example, 2000 to 1500 bytes
    // gives (1 - 0.75) * 100 = 25.0%; a larger output gives a negative value, which also falls to
    // the already-optimized text.
    const double reduction =
        before <= 0 ? 0.0 : (1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100.0;
    if (reduction > 0)
        return QString::number(reduction, 'f', 1) + u"%"_s;
    return u"0% (já otimizado)"_s;
}

QWidget *CompressPdfPage::row(const QString &label, const QString &value)
{
    auto *widget = new QWidget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 8, 0, 8);
    auto *labelText = new QLabel(label);
    labelText->setObjectName(u"rowLabel"_s);
    labelText->setFont(toolkit::Fonts::text(16));
    auto *valueText = new QLabel(value);
    valueText->setObjectName(u"rowValue"_s);
    valueText->setFont(toolkit::Fonts::text(16, QFont::Bold));
    valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(labelText);
    layout->addStretch(1);
    layout->addWidget(valueText);
    return widget;
}

void CompressPdfPage::rebuild()
{
    // Everything shown is derived from m_busy and m_resultPath, so callers set those fields before
    // calling this.
    m_pickButton->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
    // The result stays hidden while busy, even if a path is still set.
    const bool showResult = m_resultPath.has_value() && !m_busy;
    m_resultArea->setVisible(showResult);
    if (!showResult)
        return;

    // The rows are built anew from the stored sizes on each rebuild rather than updated in place.
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto divider = [] {
        auto *line = new QFrame;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        // The divider colour is read from the theme in force when this rebuild runs.
        palette.setColor(QPalette::Window, toolkit::rgba(toolkit::Theme::current().colorScheme.outlineVariant));
        line->setPalette(palette);
        return line;
    };
    layout->addWidget(row(u"Antes"_s, fmt(m_sizeBefore)));
    layout->addWidget(divider());
    layout->addWidget(row(u"Depois"_s, fmt(m_sizeAfter)));
    layout->addWidget(divider());
    layout->addWidget(row(u"Redução"_s, reductionText(m_sizeBefore, m_sizeAfter)));
    m_card->setContent(rows);
}

void CompressPdfPage::shareResult()
{
    // With no result nothing is shared; the button is hidden then, so this only guards direct
    // calls.
    if (!m_resultPath)
        return;
    QStringList files;
    files.append(*m_resultPath);
    // Not awaited and not shown: a failing share sheet is only logged.
    engine::Binding::detach(packages::Sharing::shareFiles(std::move(files), u"PDF comprimido pelo VelmorinPDF"_s),
                            "share the compressed PDF");
}

QCoro::Task<> CompressPdfPage::pickAndCompress()
{
    // The QPointer becomes null if the page is destroyed during an await, so each resumption
    // checks it before touching members.
    QPointer<CompressPdfPage> self(this);
    QList<packages::FileTypeFilter> types;
    types.append(packages::FileTypeFilter{u"PDF"_s, QStringList{u"pdf"_s}});
    auto dialog = packages::FileDialogs::openFiles(std::move(types), false);
    // An empty list means nothing was chosen; multi-select is off, so only the first path is used.
    const QStringList chosen = co_await std::move(dialog);
    if (!self || !self->isStillShown() || chosen.isEmpty())
        co_return;
    const QString path = chosen.first();
    self->m_busy = true;
    // The old result is cleared first, so a failure leaves no stale result on screen.
    self->m_resultPath.reset();
    self->rebuild();

    bool failed = false;
    QString failure;
    try {
        auto compressing = PdfTools::compress(path);
        const CompressionResult result = co_await std::move(compressing);
        // If the page went away during the compression, the result is dropped and m_busy is not
        // reset.
        if (!self || !self->isStillShown())
            co_return;
        self->m_resultPath = result.path;
        self->m_sizeBefore = result.before;
        self->m_sizeAfter = result.after;
    } catch (const std::exception &error) {
        failed = true;
        // Only the text is kept; it is shown below once the page is known to still be shown.
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failed)
        toolkit::showSnackBar(self, u"Erro ao comprimir: "_s + failure);
    // Success and failure both end here and re-enable the button; after a failure m_resultPath
    // stays empty, so no card shows.
    self->m_busy = false;
    self->rebuild();
}

} // namespace velmorin::app
