#pragma once

#include "platform/toolkit/page.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace velmorin::app {

// The settings screen of the signed-in account: its e-mail address, the password-reset e-mail,
// the sign-out and the deletion of the account, all through AuthService. While an operation runs
// the whole list ignores pointer and keyboard input (it keeps its look) and a progress indicator
// follows its last item. When the service wants a fresh sign-in before a deletion, the screen signs
// the user out and puts the sign-in screen in its own place.
class SettingsPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    void rebuild() override;

    bool isBusy() const { return m_busy; }

private:
    // "Alterar senha": a Google-only user (or nobody) gets the "Login pelo Google" dialog; a
    // password user confirms the reset dialog, then the reset e-mail is requested.
    QCoro::Task<> changePassword();
    // "Sair": pops the screen once the sign-out has completed; a failure is logged and keeps it.
    QCoro::Task<> signOut();
    // "Excluir minha conta": the confirmation, then the deletion; every failure is shown.
    QCoro::Task<> deleteAccount();
    // A snack bar, when the screen is still shown.
    void snack(const QString &text);
    void setBusy(bool busy);

    bool m_busy = false;
};

} // namespace velmorin::app
