#pragma once

#include "app/auth_service.h"
#include "platform/toolkit/page.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::toolkit {
class CircularProgress;
class ElevatedButton;
class TextField;
} // namespace velmorin::toolkit

namespace velmorin::app {

// The sign-in screen: signs a user in with an e-mail address and password, creates an account with
// them, or signs in with a Google account, all through AuthService. After a successful sign-in or
// account creation it pops itself with the result true; leaving it with the back action gives no
// result. While a request runs its three buttons are disabled and a progress indicator shows below
// them; a request that ends after the screen was left shows nothing (a sign-in still signs the user in).
class LoginPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);

    void rebuild() override;

    bool isBusy() const { return m_busy; }

private:
    // The actions of the three buttons; each catches the failure of its request and shows it.
    QCoro::Task<> signInWithEmail();
    QCoro::Task<> registerWithEmail();
    QCoro::Task<> signInWithGoogle();
    // The e-mail actions: the trimmed field texts to the service, the failure after failurePrefix.
    QCoro::Task<> authenticateWithEmail(bool createAccount, QString failurePrefix);
    // Waits for a sign-in request (the screen busy meanwhile): a user pops the screen with true; a
    // failure shows failurePrefix and its text, no user and no failure noUserText (when not empty).
    QCoro::Task<> awaitSignIn(QCoro::Task<std::optional<AuthUser>> request, QString failurePrefix,
                              QString noUserText);
    // A snack bar, when the screen is still shown.
    void showMessage(const QString &text);
    void setBusy(bool busy);

    bool m_busy = false;
    toolkit::TextField *m_email;
    toolkit::TextField *m_password;
    toolkit::ElevatedButton *m_signInButton;
    toolkit::ElevatedButton *m_registerButton;
    toolkit::ElevatedButton *m_googleButton;
    toolkit::CircularProgress *m_progress;
};

} // namespace velmorin::app
