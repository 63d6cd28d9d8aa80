#pragma once

#include "share_desktop.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;

namespace velmorin::plugins {

// What a share call hands the sheet.
struct ShareContent
{
    QStringList paths; // absolute paths of existing files; may be empty
    QString text;
    QString subject;
};

// The share sheet: a modal sheet over the application's window that names the files and shows the
// text, with one button per desktop action ("Abrir", "Mostrar na pasta", "Copiar", "Enviar por
// e-mail") and "Fechar". The sheet runs nothing by itself: an action runs only when its button is
// pressed, and always on exactly the shared files. An action the desktop took closes the sheet as
// accepted; one it refused leaves the sheet open with a message; "Fechar", Esc, Enter outside the
// action buttons or closing the window rejects it. A copy the desktop took is confirmed with the snack
// bar "Copiado" in the window beneath. The sheet wears the toolkit's theme of the moment it is shown
// (its surface, rounded corners, filled and text buttons). Buttons carry object names (shareOpen,
// shareReveal, shareCopy, shareEmail, shareClose) for tests.
class ShareSheet : public QDialog
{
    Q_OBJECT
public:
    ShareSheet(ShareContent content, ShareDesktop desktop, QWidget *parent = nullptr);

    const ShareContent &content() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyTheme();
    void openFiles();
    void revealFiles();
    void copyFiles();
    void writeEmail();
    void finishAction(bool taken, const QString &failure);

    ShareContent m_content;
    ShareDesktop m_desktop;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace velmorin::plugins
