/*
 * Runs the three sign-in actions of the login screen through one shared path. Each action sets
 * busy, starts its AuthService request and hands the task to awaitSignIn. awaitSignIn awaits the
 * request, then pops the screen when there is a user, or shows a message and clears busy. rebuild
 * derives only the enabled state of the buttons and the spinner's visibility from m_busy. Because
 * each action returns awaitSignIn's task, the detached task covers both the setup and the wait.
 */
#include "app/login_page.h"

#include "app/auth_service.h"
#include "platform/engine/binding.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

LoginPage::LoginPage(QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(u"LoginPage"_s);
    setTopBar(new toolkit::TopBar(u"Entrar"_s));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    m_email = new toolkit::TextField(u"Email"_s);
    m_email->setObjectName(u"emailField"_s);
    m_email->setKeyboardType(toolkit::TextField::KeyboardType::Email);
    column->addWidget(m_email);

    m_password = new toolkit::TextField(u"Senha"_s);
    m_password->setObjectName(u"passwordField"_s);
    m_password->setPassword(true);
    column->addWidget(m_password);

    // Enter in a field starts nothing (its submitted() stays unconnected): only the buttons do.
    m_signInButton = new toolkit::ElevatedButton(u"Entrar com Email"_s);
    m_signInButton->setObjectName(u"signInButton"_s);
    connect(m_signInButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(signInWithEmail(), "sign in with e-mail"); });
    column->addWidget(m_signInButton);

    m_registerButton = new toolkit::ElevatedButton(u"Criar conta com Email"_s);
    m_registerButton->setObjectName(u"registerButton"_s);
    connect(m_registerButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(registerWithEmail(), "create an account with e-mail"); });
    column->addWidget(m_registerButton);

    m_googleButton = new toolkit::ElevatedButton(u"Entrar com Google"_s, u"login"_s);
    m_googleButton->setObjectName(u"googleButton"_s);
    connect(m_googleButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(signInWithGoogle(), "sign in with Google"); });
    column->addWidget(m_googleButton);

    m_progress = new toolkit::CircularProgress;
    m_progress->setObjectName(u"progress"_s);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);

    setBody(body);
    // The initial rebuild hides the spinner before the first show.
    rebuild();
}

void LoginPage::rebuild()
{
    // The fields stay editable while busy.
    m_signInButton->setEnabled(!m_busy);
    m_registerButton->setEnabled(!m_busy);
    m_googleButton->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
}

void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

void LoginPage::showMessage(const QString &text)
{
    // Messages are dropped once the screen is no longer shown.
    if (isStillShown())
        toolkit::showSnackBar(this, text);
}

QCoro::Task<> LoginPage::signInWithEmail()
{
    // This is not a coroutine itself: it returns the shared task, so setBusy runs at once when the
    // button is clicked.
    return authenticateWithEmail(false, u"Falha no login de email: "_s);
}

QCoro::Task<> LoginPage::registerWithEmail()
{
    return authenticateWithEmail(true, u"Falha ao criar conta: "_s);
}

QCoro::Task<> LoginPage::authenticateWithEmail(bool createAccount, QString failurePrefix)
{
    setBusy(true);
    // The password is trimmed too, so spaces at its start or end are never sent.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    // The e-mail actions pass an empty noUserText, so a result with no user and no failure shows
    // nothing for them.
    return awaitSignIn(createAccount ? AuthService::createUserWithEmail(email, password)
                                     : AuthService::signInWithEmail(email, password),
                       std::move(failurePrefix), QString());
}

QCoro::Task<> LoginPage::signInWithGoogle()
{
    setBusy(true);
    return awaitSignIn(AuthService::signInWithGoogle(), u"Erro ao entrar com Google: "_s,
                       u"Login cancelado ou não concluído."_s);
}

QCoro::Task<> LoginPage::awaitSignIn(QCoro::Task<std::optional<AuthUser>> request, QString failurePrefix,
                                     QString noUserText)
{
    QPointer<LoginPage> self(this);
    std::optional<AuthUser> user;
    std::optional<QString> failure;
    try {
        // Only std::exception failures are caught and turned into text; anything else leaves the
        // coroutine.
        user = co_await std::move(request);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // If the screen was destroyed or left, nothing is touched, not even the busy state.
    if (!self || !self->isStillShown())
        co_return;
    if (user) {
        // A user ends the flow by popping with true; busy is left set.
        self->pop(true);
        co_return;
    }
    if (failure)
        self->showMessage(failurePrefix + *failure);
    else if (!noUserText.isEmpty())
        self->showMessage(noUserText);
    // Reached after a failure or a Google sign-in that gave no user; this re-enables the buttons.
    self->setBusy(false);
}

} // namespace velmorin::app
