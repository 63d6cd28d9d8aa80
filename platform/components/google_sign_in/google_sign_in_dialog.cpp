/*
 * Builds the waiting dialog: a wrapping hint, an endless busy bar and a right-aligned Cancelar
 * button that rejects the dialog, which the sign-in treats as a cancel.
 */
#include "google_sign_in_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmorin::components {

GoogleSignInDialog::GoogleSignInDialog(QWidget *parent)
    : QDialog(parent)
    , m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("googleSignInDialog"));
    setWindowTitle(QStringLiteral("Entrar com o Google"));
    // Modal, yet opened with open() by the sign-in, so no nested event loop blocks the coroutine.
    setModal(true);

    auto *text = new QLabel(QStringLiteral("Continue o login na janela do navegador que foi aberta."), this);
    text->setWordWrap(true);
    auto *busy = new QProgressBar(this);
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a progress value.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(busy);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

} // namespace velmorin::components
