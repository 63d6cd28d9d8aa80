#pragma once

#include "app/auth_service.h"
#include "platform/toolkit/page.h"

#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::app {

// The signed-in user's own screen: the gradient bar with the settings action and "Sair", the
// greeting, and the tiles of the annotation editor and the AI assistant. It keeps no user of its
// own: every build reads the current user, and it rebuilds on every change of the signed-in user and
// whenever a page it pushed is popped. It has no busy state.
class AccountPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit AccountPage(QWidget *parent = nullptr);
    ~AccountPage() override;

    void rebuild() override;

    // Whom the greeting names: the display name (also an empty one), else the e-mail address, else
    // (also with nobody signed in) "usuário".
    static QString greetingName(const std::optional<AuthUser> &user);

private:
    // Pushes page above the account screen; the account screen rebuilds when it is popped, if it is
    // still shown.
    void pushScreen(toolkit::Page *page);
    // "Editar PDF": one PDF from the file dialog, then the editor on it. A cancelled dialog does
    // nothing; a failing one is logged.
    QCoro::Task<> editPdf();
    // The two tools' screens.
    void openEditor(const QString &path);
    void openAssistant();
    // "Sair": pops the screen once the sign-out has completed; a failure is logged and keeps it.
    QCoro::Task<> signOut();

    QMetaObject::Connection m_authSubscription;
};

} // namespace velmorin::app
