/*
 * Runs the join screen. The constructor builds the pick button, a stack showing either the empty
 * text or the list, and the join button, then calls rebuild. rebuild recreates every row from
 * m_paths and enables or disables the controls from m_busy. pickPDFs and mergePDFs run as detached
 * coroutines; each keeps a QPointer to the page and touches it again only while the page exists
 * and is still shown. removeAt and pickPDFs change m_paths and rebuild, while mergePDFs holds the
 * busy flag for the whole join and share.
 */
#include "app/merge_pdfs_page.h"

#include "app/pdf_tools.h"
#include "platform/engine/binding.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/packages/sharing/sharing.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

MergePdfsPage::MergePdfsPage(QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(u"MergePdfsPage"_s);
    setTopBar(new toolkit::TopBar(u"Juntar PDFs"_s));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_pickButton = new toolkit::ElevatedButton(u"Selecionar PDFs"_s, u"add"_s);
    m_pickButton->setObjectName(u"pickButton"_s);
    connect(m_pickButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(pickPDFs(), "pick the PDFs to join"); });
    column->addWidget(m_pickButton);

    m_listArea = new QStackedWidget;
    m_emptyText = new QLabel(u"Nenhum PDF selecionado.\nSelecione 2 ou mais."_s);
    m_emptyText->setObjectName(u"emptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_listArea->addWidget(m_emptyText);
    m_list = new toolkit::ScrollList;
    m_list->setObjectName(u"pdfList"_s);
    m_list->setMargin(0);
    m_listArea->addWidget(m_list);
    column->addWidget(m_listArea, 1);

    m_mergeButton = new toolkit::ElevatedButton(u"Unir PDFs"_s);
    m_mergeButton->setObjectName(u"mergeButton"_s);
    connect(m_mergeButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(mergePDFs(), "join PDFs"); });
    column->addWidget(m_mergeButton);

    setBody(body);
    rebuild();
}

void MergePdfsPage::rebuild()
{
    m_pickButton->setEnabled(!m_busy);
    m_mergeButton->setEnabled(!m_busy);
    m_mergeButton->setBusy(m_busy);

    // Rows are rebuilt from scratch, so each row's number and remove index match its current
    // position after a removal.
    m_list->clear();
    for (int row = 0; row < m_paths.size(); ++row) {
        auto *tile = new toolkit::ListTile(fileNameOf(m_paths.at(row)), u"Posição "_s + QString::number(row + 1));
        tile->setObjectName(u"pdfRow"_s);
        tile->setLeadingIcon(u"picture_as_pdf"_s);
        auto *remove = new toolkit::IconButton(u"close"_s);
        remove->setObjectName(u"removeButton"_s);
        remove->setEnabled(!m_busy);
        // row is captured by value; it stays correct because any change to m_paths rebuilds every
        // row.
        connect(remove, &QAbstractButton::clicked, this, [this, row] { removeAt(row); });
        tile->setTrailing(remove);
        m_list->addWidget(tile);
    }
    // An empty list shows the hint text instead of an empty scroll area.
    m_listArea->setCurrentWidget(m_paths.isEmpty() ? static_cast<QWidget *>(m_emptyText) : m_list);
}

QString MergePdfsPage::fileNameOf(const QString &path)
{
    // Both separators are checked. With none, lastIndexOf gives -1 and mid(0) returns the whole
    // path. For example, "C:\docs/a.pdf" has its backslash at 2 and slash at 7, so the cut is 7
    // and the result is "a.pdf".
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

void MergePdfsPage::removeAt(int row)
{
    // Out-of-range rows are ignored, so a click from a stale row does nothing.
    if (row < 0 || row >= m_paths.size())
        return;
    m_paths.removeAt(row);
    rebuild();
}

QCoro::Task<> MergePdfsPage::pickPDFs()
{
    QPointer<MergePdfsPage> self(this);
    QList<packages::FileTypeFilter> types;
    types.append(packages::FileTypeFilter{u"PDF"_s, QStringList{u"pdf"_s}});
    auto dialog = packages::FileDialogs::openFiles(std::move(types), true);
    const QStringList chosen = co_await std::move(dialog);
    // A cancelled dialog keeps the current list; a new pick replaces the list rather than adding
    // to it.
    if (!self || !self->isStillShown() || chosen.isEmpty())
        co_return;
    QStringList paths;
    for (const QString &path : chosen) {
        // Empty paths from the dialog are dropped.
        if (!path.isEmpty())
            paths.append(path);
    }
    self->m_paths = paths;
    self->rebuild();
}

QCoro::Task<> MergePdfsPage::mergePDFs()
{
    // Checked before busy is set, so too few files only shows a message and leaves the controls
    // enabled.
    if (m_paths.size() < 2) {
        toolkit::showSnackBar(this, u"Selecione pelo menos 2 PDFs"_s);
        co_return;
    }
    QPointer<MergePdfsPage> self(this);
    m_busy = true;
    rebuild();
    // The join works on a copy taken now, so later changes to m_paths do not affect it.
    const QStringList sources = m_paths;

    bool failed = false;
    QString failure;
    try {
        auto join = PdfTools::merge(sources);
        const QString result = co_await std::move(join);
        // If the page is gone or hidden after the join, nothing is reported and busy is not
        // cleared.
        if (!self || !self->isStillShown())
            co_return;
        toolkit::showSnackBar(self, u"PDFs unidos com sucesso!"_s);
        QStringList files;
        files.append(result);
        auto share = packages::Sharing::shareFiles(std::move(files), u"PDF unido pelo VelmorinPDF"_s);
        // The share call is awaited inside the try, so its failure is shown like a join failure,
        // and busy stays set until it finishes.
        co_await std::move(share);
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    // The page must be checked again after the catch, because the share call or the join may have
    // outlived it.
    if (!self || !self->isStillShown())
        co_return;
    if (failed)
        toolkit::showSnackBar(self, u"Erro ao unir PDFs: "_s + failure);
    self->m_busy = false;
    self->rebuild();
}

} // namespace velmorin::app
