#include "share_sheet.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton *addButton(QBoxLayout *layout, const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

QString fileCountText(qsizetype count)
{
    return count == 1 ? u"1 arquivo"_s : u"%1 arquivos"_s.arg(count);
}

} // namespace

ShareSheet::ShareSheet(ShareContent content, ShareDesktop desktop, QWidget *parent)
    : QDialog(parent)
    , m_content(std::move(content))
    , m_desktop(desktop.completed())
{
    setObjectName(u"shareSheet"_s);
    setWindowTitle(u"Compartilhar"_s);
    setMinimumWidth(440);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    auto *title = new QLabel(u"Compartilhar"_s);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    if (!m_content.subject.isEmpty()) {
        auto *subject = new QLabel(m_content.subject);
        subject->setObjectName(u"shareSubject"_s);
        subject->setTextFormat(Qt::PlainText);
        subject->setWordWrap(true);
        QFont subjectFont = subject->font();
        subjectFont.setBold(true);
        subject->setFont(subjectFont);
        layout->addWidget(subject);
    }
    if (!m_content.text.isEmpty()) {
        auto *text = new QLabel(m_content.text);
        text->setObjectName(u"shareText"_s);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }

    const bool hasFiles = !m_content.paths.isEmpty();
    if (hasFiles) {
        auto *count = new QLabel(fileCountText(m_content.paths.size()));
        count->setObjectName(u"shareFileCount"_s);
        layout->addWidget(count);

        auto *files = new QListWidget;
        files->setObjectName(u"shareFiles"_s);
        files->setSelectionMode(QAbstractItemView::NoSelection);
        files->setFocusPolicy(Qt::NoFocus);
        QFileIconProvider icons;
        for (const QString &path : std::as_const(m_content.paths)) {
            const QFileInfo info(path);
            auto *item = new QListWidgetItem(icons.icon(info), info.fileName(), files);
            item->setToolTip(QDir::toNativeSeparators(path));
            item->setData(Qt::UserRole, path);
        }
        // As tall as its files, up to six rows; more scroll.
        const int rows = int(qMin<qsizetype>(m_content.paths.size(), 6));
        files->setFixedHeight(rows * qMax(files->sizeHintForRow(0), 16) + 2 * files->frameWidth() + 4);
        layout->addWidget(files);
    }

    m_status = new QLabel;
    m_status->setObjectName(u"shareStatus"_s);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(u"color: #B3261E;"_s);
    m_status->hide();
    layout->addWidget(m_status);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (hasFiles) {
        connect(addButton(actions, u"Abrir"_s, u"shareOpen"_s), &QPushButton::clicked, this, &ShareSheet::openFiles);
        connect(addButton(actions, u"Mostrar na pasta"_s, u"shareReveal"_s), &QPushButton::clicked, this,
                &ShareSheet::revealFiles);
    }
    connect(addButton(actions, u"Copiar"_s, u"shareCopy"_s), &QPushButton::clicked, this, &ShareSheet::copyFiles);
    connect(addButton(actions, u"Enviar por e-mail"_s, u"shareEmail"_s), &QPushButton::clicked, this,
            &ShareSheet::writeEmail);
    actions->addStretch(1);
    QPushButton *close = addButton(actions, u"Fechar"_s, u"shareClose"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(actions);
    // Enter must not run an action by surprise: the only default is closing.
    close->setDefault(true);
    close->setFocus();
}

void ShareSheet::openFiles()
{
    bool taken = true;
    for (const QString &path : std::as_const(m_content.paths))
        taken = m_desktop.open(path) && taken;
    finishAction(taken, m_content.paths.size() == 1 ? u"Não foi possível abrir o arquivo."_s
                                                     : u"Não foi possível abrir todos os arquivos."_s);
}

void ShareSheet::revealFiles()
{
    finishAction(m_desktop.reveal(m_content.paths), u"Não foi possível mostrar a pasta."_s);
}

void ShareSheet::copyFiles()
{
    finishAction(m_desktop.copy(shareClipboardData(m_content.paths, m_content.text)),
                 u"Não foi possível copiar para a área de transferência."_s);
}

void ShareSheet::writeEmail()
{
    finishAction(m_desktop.email(ShareEmail{m_content.paths, m_content.subject, m_content.text}),
                 u"Não foi possível abrir o programa de e-mail."_s);
}

void ShareSheet::finishAction(bool taken, const QString &failure)
{
    if (taken) {
        accept();
        return;
    }
    m_status->setText(failure);
    m_status->show();
}

} // namespace velmorin::plugins
