/*
 * Builds the settings screen with an account section (e-mail, change password, sign out) and a
 * danger zone (delete account). Each tap starts a coroutine that runs detached. The coroutines ask
 * for confirmation, call setBusy(true), await AuthService, and only then report through a snack
 * bar, pop or replace the page. Busy state is shown by rebuilding the whole body with a spinner
 * and an input absorber. Since the page can close during any wait, every step after an await goes
 * through a QPointer and checks that the page still exists and is still shown.
 */
#include "app/settings_page.h"

#include "app/auth_service.h"
#include "app/brand.h"
#include "app/gradient_app_bar.h"
#include "app/login_page.h"
#include "app/plain_error.h"
#include "platform/engine/binding.h"
#include "platform/toolkit/card.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/snack_bar_host.h"

#include "velmorin/settings.h"

#include <QCoroTask>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <exception>
#include <optional>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QRgb purple = 0xFF7048E8;
constexpr QRgb red = 0xFFF44336;

// Swallows pointer and keyboard input on the widgets it watches, without disabling (and so greying
// out) any of them.
class InputAbsorber : public QObject
{
public:
    // Watches root and every widget inside it; it lives as long as root.
    static void install(QWidget *root)
    {
        // Parenting the absorber to root ties its lifetime to root. Only widgets that exist at
        // this moment get the filter; children added later are not watched.
        auto *absorber = new InputAbsorber(root);
        root->installEventFilter(absorber);
        const QList<QWidget *> children = root->findChildren<QWidget *>();
        for (QWidget *child : children)
            child->installEventFilter(absorber);
    }

protected:
    // Returning true consumes the event before the watched widget sees it. Paint, resize and other
    // events pass through, so the screen still draws normally.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

private:
    using QObject::QObject;
};

QLabel *heading(const QString &text, QRgb color)
{
    auto *label = new QLabel(text);
    label->setFont(toolkit::Fonts::text(14, 800));
    // QColor::name with HexArgb yields "#AARRGGBB", so purple becomes "#ff7048e8". The transparent
    // background lets the list's own background show through.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(QColor::fromRgba(color).name(QColor::HexArgb)));
    return label;
}

// A card holding one list row.
toolkit::Card *itemCard(const QString &objectName, const QString &icon, QRgb iconColor, const QString &title,
                        const QString &subtitle, toolkit::ListTile **tileOut)
{
    auto *card = new toolkit::Card;
    card->setObjectName(objectName);
    // The tile's object name is the card's name plus "Tile", so "emailItem" becomes
    // "emailItemTile". The tile is handed back through tileOut so the caller can add a trailing
    // icon or tap handler to it.
    auto *tile = new toolkit::ListTile(title, subtitle);
    tile->setObjectName(objectName + u"Tile"_s);
    tile->setLeadingIcon(icon, QColor::fromRgba(iconColor));
    card->setContent(tile);
    *tileOut = tile;
    return card;
}

QString googleSignInText()
{
    // The Google account page address comes from settings as UTF-8 bytes and is embedded in the
    // explanation.
    return u"Sua conta entra pelo Google, então a senha é gerenciada na sua Conta Google ("_s
        + QString::fromUtf8(settings::googleAccountPage) + u"). Não há senha separada no VelmorinPDF para alterar."_s;
}

} // namespace

SettingsPage::SettingsPage(QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(u"SettingsPage"_s);
    setTopBar(new GradientAppBar(u"Configurações"_s));
    // The body is built at once from the signed-in user as it is at construction.
    rebuild();
}

// Each call builds a fresh list, reading the current user again, and sets it as the body. This is
// how both a new e-mail and a change of busy state reach the screen.
void SettingsPage::rebuild()
{
    const std::optional<AuthUser> user = AuthService::currentUser();
    // A dash stands in when there is no user, no e-mail, or an empty e-mail.
    const QString email = user && user->email && !user->email->isEmpty() ? *user->email : u"—"_s;

    auto *list = new toolkit::ScrollList;
    list->setObjectName(u"settingsList"_s);
    list->setMargin(16);
    list->setSpacing(0);

    list->addWidget(heading(u"Conta"_s, purple));
    list->addSpacing(8);

    // Each itemCard call overwrites tile, so every setTrailing or onTap that follows applies to
    // the card added just before it.
    toolkit::ListTile *tile = nullptr;
    list->addWidget(itemCard(u"emailItem"_s, u"email"_s, Brand::seed, u"E-mail"_s, email, &tile));

    list->addWidget(itemCard(u"changePasswordItem"_s, u"lock_reset"_s, Brand::seed, u"Alterar senha"_s,
                             u"Enviamos um link para o seu e-mail"_s, &tile));
    tile->setTrailing(new toolkit::Icon(u"chevron_right"_s));
    // The coroutine is detached so the tap returns at once; the text names the action for any
    // failure that escapes it.
    tile->onTap([this] { engine::Binding::detach(changePassword(), "change the password"); });

    list->addWidget(itemCard(u"signOutItem"_s, u"logout"_s, Brand::seed, u"Sair"_s, {}, &tile));
    tile->onTap([this] { engine::Binding::detach(signOut(), "sign out from the settings screen"); });

    list->addSpacing(24);
    list->addWidget(heading(u"Zona de perigo"_s, red));
    list->addSpacing(8);

    list->addWidget(itemCard(u"deleteAccountItem"_s, u"delete_forever"_s, red, u"Excluir minha conta"_s,
                             u"Remove a conta e os dados permanentemente"_s, &tile));
    tile->onTap([this] { engine::Binding::detach(deleteAccount(), "delete the account"); });

    // While busy, a spinner sits under the entries and all input to the list is swallowed, so no
    // second action can start.
    if (m_busy) {
        list->addSpacing(16);
        auto *progress = new toolkit::CircularProgress;
        progress->setObjectName(u"progress"_s);
        list->addWidget(progress, Qt::AlignHCenter);
        InputAbsorber::install(list);
    }
    setBody(list);
}

void SettingsPage::setBusy(bool busy)
{
    // Every change of the flag rebuilds the whole body.
    m_busy = busy;
    rebuild();
}

void SettingsPage::snack(const QString &text)
{
    if (isStillShown())
        toolkit::showSnackBar(this, text);
}

QCoro::Task<> SettingsPage::changePassword()
{
    // Users who sign in without a password get an explanation dialog only, with no request and no
    // busy state.
    if (!AuthService::isPasswordUser()) {
        // Shown and left to itself: nothing waits for it.
        engine::Binding::detach(toolkit::showMessageDialog(this, u"Login pelo Google"_s, googleSignInText(), u"Entendi"_s),
                                "show the Google sign-in note");
        co_return;
    }
    // Later steps reach the page only through self, because the page may be destroyed while a
    // dialog or request is awaited.
    QPointer<SettingsPage> self(this);
    const std::optional<AuthUser> user = AuthService::currentUser();
    const QString address = user && user->email && !user->email->isEmpty() ? *user->email : u"seu e-mail"_s;
    toolkit::ConfirmDialogOptions dialog;
    dialog.title = u"Alterar senha"_s;
    dialog.text = u"Vamos enviar um link de redefinição de senha para:\n\n"_s + address
        + u"\n\nAbra o e-mail e siga o link para criar uma nova senha."_s;
    dialog.confirmLabel = u"Enviar link"_s;
    auto confirmation = toolkit::showConfirmDialog(this, std::move(dialog));
    const bool confirmed = co_await std::move(confirmation);
    // A cancelled dialog, or a page that is gone or hidden, ends the coroutine before busy is set.
    if (!confirmed || !self || !self->isStillShown())
        co_return;

    self->setBusy(true);
    QString message;
    try {
        auto request = AuthService::sendPasswordReset();
        co_await std::move(request);
        message = u"Link de redefinição enviado. Confira seu e-mail (e o spam)."_s;
    } catch (const AuthException &error) {
        // An empty service message falls back to the error code.
        message = u"Não foi possível enviar: "_s + (error.message().isEmpty() ? error.code() : error.message());
    } catch (const std::exception &error) {
        message = u"Não foi possível enviar: "_s + QString::fromUtf8(error.what());
    }
    if (!self || !self->isStillShown())
        co_return;
    self->snack(message);
    self->setBusy(false);
}

QCoro::Task<> SettingsPage::signOut()
{
    QPointer<SettingsPage> self(this);
    // Sign-out needs no confirmation, so the busy state starts immediately.
    setBusy(true);
    std::exception_ptr failure;
    try {
        auto request = AuthService::signOut();
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failure) {
        // Not shown: the screen stays as it was, and the failure goes on to be logged.
        self->setBusy(false);
        // Busy is cleared before the rethrow so the screen becomes usable again.
        std::rethrow_exception(failure);
    }
    self->pop();
}

QCoro::Task<> SettingsPage::deleteAccount()
{
    QPointer<SettingsPage> self(this);
    toolkit::ConfirmDialogOptions dialog;
    dialog.title = u"Excluir conta"_s;
    dialog.text = u"Isso apaga sua conta do VelmorinPDF permanentemente. Esta ação não pode ser desfeita.\n\n"
                  u"Deseja continuar?"_s;
    dialog.confirmLabel = u"Excluir"_s;
    // The red confirm button matches the danger zone heading.
    dialog.confirmBackground = QColor::fromRgba(red);
    auto confirmation = toolkit::showConfirmDialog(this, std::move(dialog));
    const bool confirmed = co_await std::move(confirmation);
    if (!confirmed || !self || !self->isStillShown())
        co_return;

    self->setBusy(true);
    // Exactly one outcome ends up set: deleted, a recent-login demand, or a failure text.
    bool deleted = false;
    bool needsRecentLogin = false;
    QString failure;
    try {
        // With nobody signed in the service deletes nothing: that is no success to report.
        if (!AuthService::currentUser())
            throw PlainError(u"Nenhum usuário conectado."_s);
        auto request = AuthService::deleteAccount();
        co_await std::move(request);
        deleted = true;
    } catch (const AuthException &error) {
        // This code is not shown as an error: it leads to signing out and the login screen
        // instead.
        if (error.code() == QLatin1String("requires-recent-login"))
            needsRecentLogin = true;
        else
            failure = error.message().isEmpty() ? error.code() : error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->isStillShown())
        co_return;

    if (deleted) {
        self->snack(u"Conta excluída."_s);
        self->pop();
        co_return;
    }
    if (!needsRecentLogin) {
        self->snack(u"Não foi possível excluir: "_s + failure);
        self->setBusy(false);
        co_return;
    }

    // The hint is shown before signing out, so it is already visible when the login page replaces
    // this one.
    self->snack(u"Por segurança, entre novamente e repita a exclusão."_s);
    std::exception_ptr signOutFailure;
    try {
        auto request = AuthService::signOut();
        co_await std::move(request);
    } catch (...) {
        signOutFailure = std::current_exception();
    }
    if (!self || !self->isStillShown())
        co_return;
    if (signOutFailure) {
        // The settings screen stays; the failure goes on to be logged.
        self->setBusy(false);
        std::rethrow_exception(signOutFailure);
    }
    // The login page takes this page's place so the user can sign in again and repeat the
    // deletion.
    self->replaceWith(new LoginPage);
}

} // namespace velmorin::app
