// The settings screen through its widgets against the real Authentication emulator: the e-mail
// item, the reset dialog and its request, the Google-only note, the deletion and its failures,
// dismissed dialogs, and the list ignoring input while an operation runs.

#include "app/settings_page.h"

#include "account_fixture.h"

#include "platform/toolkit/button.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/scroll_list.h"

#include "velmorin/settings.h"

#include <QJsonArray>
#include <QVBoxLayout>

#include <functional>

using namespace account_test;
using velmorin::app::AuthService;
using velmorin::app::SettingsPage;
using velmorin::toolkit::Dialog;
using velmorin::toolkit::ListTile;

namespace {

// The item of the list on screen (a list replaced by a rebuild lingers until it is deleted).
ListTile *item(SettingsPage *page, const char *name)
{
    // Tiles are named with "Tile" appended to the item name, so "emailItem" looks up
    // "emailItemTile", and only inside the current body.
    return page->body()->findChild<ListTile *>(QLatin1String(name) + QStringLiteral("Tile"));
}

void tap(SettingsPage *page, const char *name)
{
    // A real mouse click at the tile's centre, so it goes through the same event path as a user
    // tap.
    QTest::mouseClick(item(page, name), Qt::LeftButton);
}

// The open dialog with that title, or null.
Dialog *dialogTitled(const Window &window, const QString &title)
{
    for (Dialog *dialog : window.dialogs()) {
        // Only visible dialogs count, so one that is closing but not yet deleted is skipped.
        if (dialog->title() == title && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QStringList openDialogTitles(const Window &window)
{
    QStringList titles;
    for (Dialog *dialog : window.dialogs()) {
        if (dialog->isVisible())
            titles.append(dialog->title());
    }
    return titles;
}

// The e-mail addresses the emulator has "sent" a password-reset link to, oldest first (the
// emulator keeps them when its accounts are removed).
QStringList allResetMails(AuthEmulator &emulator)
{
    QStringList addresses;
    // The emulator's out-of-band codes mix request types. Only PASSWORD_RESET entries are kept, in
    // the emulator's order.
    const QJsonArray codes = emulator.oobCodes();
    for (const QJsonValue &code : codes) {
        if (code[QLatin1String("requestType")].toString() == QLatin1String("PASSWORD_RESET"))
            addresses.append(code[QLatin1String("email")].toString());
    }
    return addresses;
}

// A settings screen that runs a step the moment it turns busy (inside the rebuild that shows it).
class ObservedSettings : public SettingsPage
{
public:
    void rebuild() override
    {
        // The base rebuild runs first, so the busy layout and the progress widget exist when
        // onBusy looks at them.
        SettingsPage::rebuild();
        if (isBusy() && onBusy)
            std::exchange(onBusy, {})();
    }
    std::function<void()> onBusy;
};

// arg() fills %1 with the signed-in address when the dialog text is compared.
const QString resetText = QStringLiteral(
    "Vamos enviar um link de redefinição de senha para:\n\n%1\n\nAbra o e-mail e siga o link para criar uma nova senha.");

} // namespace

class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        installAuthentication();
    }
    void init()
    {
        reset(m_emulator);
        // Recorded after reset, so resetMailsSent returns only the mails requested by the current
        // test function.
        m_mailsBefore = allResetMails(m_emulator).size();
    }
    void cleanupTestCase() { m_emulator.stop(); }

    void items_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("email");
        QTest::newRow("signed in") << true << "ana@example.com";
        // With nobody signed in, the e-mail item shows an em dash.
        QTest::newRow("nobody signed in") << false << "—";
    }

    void items()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, email);
        if (signedIn)
            signInPasswordUser();
        Window window;
        auto *page = window.open(new SettingsPage);
        QCOMPARE(titleOf(page), QStringLiteral("Configurações"));
        QCOMPARE(item(page, "emailItem")->title(), QStringLiteral("E-mail"));
        QCOMPARE(item(page, "emailItem")->subtitle(), email);
        QCOMPARE(item(page, "changePasswordItem")->title(), QStringLiteral("Alterar senha"));
        QCOMPARE(item(page, "changePasswordItem")->subtitle(), QStringLiteral("Enviamos um link para o seu e-mail"));
        QVERIFY(item(page, "changePasswordItem")->trailing());
        QCOMPARE(item(page, "signOutItem")->title(), QStringLiteral("Sair"));
        QCOMPARE(item(page, "deleteAccountItem")->title(), QStringLiteral("Excluir minha conta"));
        QCOMPARE(item(page, "deleteAccountItem")->subtitle(), QStringLiteral("Remove a conta e os dados permanentemente"));
        // When idle there is no progress widget at all, not just a hidden one.
        QVERIFY(!page->findChild<velmorin::toolkit::CircularProgress *>(QStringLiteral("progress")));
    }

    void resetDialogAndRequest_data()
    {
        QTest::addColumn<bool>("alsoGoogle");
        QTest::newRow("password user") << false;
        QTest::newRow("password and Google") << true;
    }

    void resetDialogAndRequest()
    {
        QFETCH(bool, alsoGoogle);
        signInPasswordUser();
        if (alsoGoogle) {
            // The current user's ID token, which linkGoogle needs to attach the Google identity to
            // this account.
            const auto token = wait(velmorin::packages::Authentication::instance()->idToken());
            QVERIFY(token);
            m_emulator.linkGoogle(*token, AuthEmulator::fakeGoogleIdToken(QStringLiteral("google-sub-9"),
                                                                          QStringLiteral("ana@example.com")));
            // The providers as a fresh sign-in reads them.
            wait(AuthService::signOut());
            wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
            QVERIFY(AuthService::currentUser()->providerIds.contains(QStringLiteral("google.com")));
        }
        Window window;
        auto *page = window.open(new SettingsPage);
        tap(page, "changePasswordItem");
        Dialog *dialog = dialogTitled(window, QStringLiteral("Alterar senha"));
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), resetText.arg(QStringLiteral("ana@example.com")));
        QCOMPARE(dialog->actionButton(0)->text(), QStringLiteral("Cancelar"));
        QCOMPARE(dialog->actionButton(1)->text(), QStringLiteral("Enviar link"));
        QCOMPARE(dialog->actionButton(1)->variant(), velmorin::toolkit::Button::Variant::Filled);
        QVERIFY(!page->isBusy());
        // Index 1 is the confirming "Enviar link" action; index 0 is "Cancelar".
        dialog->actionButton(1)->click();
        QTRY_VERIFY(!window.snackBars().isEmpty());
        QVERIFY(!page->isBusy());
        QCOMPARE(window.snackBars(), QStringList{QStringLiteral("Link de redefinição enviado. Confira seu e-mail (e o spam).")});
        // Exactly one reset mail during this function, sent to the signed-in address.
        QCOMPARE(resetMailsSent(m_emulator), QStringList{QStringLiteral("ana@example.com")});
        QVERIFY(page->isStillShown());
    }

    void resetRefusedShowsTheServiceMessage()
    {
        signInPasswordUser();
        // The account goes away behind the screen's back; the service refuses the reset.
        m_emulator.clearAccounts();
        Window window;
        auto *page = window.open(new SettingsPage);
        tap(page, "changePasswordItem");
        // The dialog still opens for the locally signed-in user, and confirming it sends the
        // request the service refuses.
        dialogTitled(window, QStringLiteral("Alterar senha"))->actionButton(1)->click();
        QTRY_VERIFY(!window.snackBars().isEmpty());
        QVERIFY(!page->isBusy());
        QCOMPARE(window.snackBars().size(), 1);
        const QString shown = window.snackBars().first();
        QVERIFY2(shown.startsWith(QStringLiteral("Não foi possível enviar: ")), qPrintable(shown));
        // A message made of the prefix alone fails this check; some reason must follow it.
        QVERIFY(shown.size() > QStringLiteral("Não foi possível enviar: ").size());
        QVERIFY(page->isStillShown());
    }

    void googleOnlyGetsTheNote_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("Google user") << true;
        QTest::newRow("nobody signed in") << false;
    }

    void googleOnlyGetsTheNote()
    {
        QFETCH(bool, signedIn);
        if (signedIn) {
            signInWithGoogleToken(QStringLiteral("google-sub-3"), QStringLiteral("bia@example.com"));
            QVERIFY(AuthService::currentUser());
            // A Google-only account is not a password user, which is what routes the tap to the
            // note.
            QVERIFY(!AuthService::isPasswordUser());
        }
        Window window;
        auto *page = window.open(new SettingsPage);
        tap(page, "changePasswordItem");
        // Only the note opens, never the reset dialog, both for a Google user and with nobody
        // signed in.
        QCOMPARE(openDialogTitles(window), QStringList{QStringLiteral("Login pelo Google")});
        Dialog *note = dialogTitled(window, QStringLiteral("Login pelo Google"));
        // The account-page address is taken from the settings constant, so the note's text is
        // compared against the same value the app embeds.
        QCOMPARE(note->text(), QStringLiteral("Sua conta entra pelo Google, então a senha é gerenciada na sua Conta Google (")
                                   + QString::fromUtf8(velmorin::settings::googleAccountPage)
                                   + QStringLiteral("). Não há senha separada no VelmorinPDF para alterar."));
        QCOMPARE(note->actionCount(), 1);
        QCOMPARE(note->actionButton(0)->text(), QStringLiteral("Entendi"));
        QVERIFY(!page->isBusy());
        note->actionButton(0)->click();
        // Retried because the dialog closes only after events have run.
        QTRY_VERIFY(openDialogTitles(window).isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(!page->isBusy());
        QVERIFY(window.snackBars().isEmpty());
        QVERIFY(resetMailsSent(m_emulator).isEmpty());
    }

    void dismissedDialogsCountAsCancel_data()
    {
        QTest::addColumn<QString>("itemName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("escape");
        QTest::newRow("reset, scrim") << "changePasswordItem" << "Alterar senha" << false;
        QTest::newRow("reset, Escape") << "changePasswordItem" << "Alterar senha" << true;
        QTest::newRow("deletion, scrim") << "deleteAccountItem" << "Excluir conta" << false;
        QTest::newRow("deletion, Escape") << "deleteAccountItem" << "Excluir conta" << true;
    }

    void dismissedDialogsCountAsCancel()
    {
        QFETCH(QString, itemName);
        QFETCH(QString, title);
        QFETCH(bool, escape);
        signInPasswordUser();
        Window window;
        // ObservedSettings records whether the page ever turned busy. A check made after the
        // dialog closed would miss a busy state that ended quickly.
        auto *page = window.open(new ObservedSettings);
        bool turnedBusy = false;
        page->onBusy = [&] { turnedBusy = true; };
        // item takes a const char*, so the QString row value is converted first.
        tap(page, itemName.toLatin1().constData());
        Dialog *dialog = dialogTitled(window, title);
        QVERIFY(dialog);
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->dismiss();
        QTRY_VERIFY(openDialogTitles(window).isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(!turnedBusy);
        QVERIFY(page->isStillShown());
        QVERIFY(window.snackBars().isEmpty());
        QVERIFY(resetMailsSent(m_emulator).isEmpty());
        QVERIFY(AuthService::currentUser());
        // Still exactly one account: nothing was deleted.
        QCOMPARE(m_emulator.accounts().size(), 1);
    }

    void deletionConfirmed()
    {
        signInPasswordUser();
        Window window;
        auto *page = window.open(new SettingsPage);
        tap(page, "deleteAccountItem");
        Dialog *dialog = dialogTitled(window, QStringLiteral("Excluir conta"));
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), QStringLiteral("Isso apaga sua conta do VelmorinPDF permanentemente. Esta ação não pode ser "
                                                "desfeita.\n\nDeseja continuar?"));
        QCOMPARE(dialog->actionButton(0)->text(), QStringLiteral("Cancelar"));
        QCOMPARE(dialog->actionButton(1)->text(), QStringLiteral("Excluir"));
        QCOMPARE(dialog->actionButton(1)->variant(), velmorin::toolkit::Button::Variant::Filled);
        QCOMPARE(dialog->actionButton(1)->backgroundColor().red(), 0xF4);
        QCOMPARE(dialog->actionButton(1)->backgroundColor().green(), 0x43);
        dialog->actionButton(1)->click();
        // Deletion finishes asynchronously, so the check waits until the page has been popped.
        QTRY_VERIFY(!page->isStillShown());
        QCOMPARE(window.snackBars(), QStringList{QStringLiteral("Conta excluída.")});
        QCOMPARE(window.depth(), 1);
        QVERIFY(!AuthService::currentUser());
        QVERIFY(m_emulator.accounts().isEmpty());
    }

    // Nothing is deleted with nobody signed in, so nothing is reported as deleted.
    void deletionWithNobodySignedIn()
    {
        Window window;
        auto *page = window.open(new SettingsPage);
        tap(page, "deleteAccountItem");
        dialogTitled(window, QStringLiteral("Excluir conta"))->actionButton(1)->click();
        QTRY_VERIFY(!window.snackBars().isEmpty());
        // The deletion prefix followed by the reason that no user is signed in.
        QCOMPARE(window.snackBars(), QStringList{QStringLiteral("Não foi possível excluir: Nenhum usuário conectado.")});
        QVERIFY(page->isStillShown());
        QVERIFY(!page->isBusy());
        // Nothing was popped; the settings page is still on top.
        QCOMPARE(window.top(), page);
    }

    void deletionRefused()
    {
        signInPasswordUser();
        m_emulator.clearAccounts();
        Window window;
        auto *page = window.open(new SettingsPage);
        tap(page, "deleteAccountItem");
        dialogTitled(window, QStringLiteral("Excluir conta"))->actionButton(1)->click();
        QTRY_VERIFY(!window.snackBars().isEmpty());
        const QString shown = window.snackBars().first();
        QVERIFY2(shown.startsWith(QStringLiteral("Não foi possível excluir: ")), qPrintable(shown));
        QVERIFY(shown.size() > QStringLiteral("Não foi possível excluir: ").size());
        // Guards against the success text appearing alongside or instead of the failure.
        QVERIFY(!shown.contains(QStringLiteral("Conta excluída.")));
        // Retried, unlike the other busy checks, so the busy state may end after the message
        // appears.
        QTRY_VERIFY(!page->isBusy());
        QVERIFY(page->isStillShown());
    }

    void signOutCloses()
    {
        signInPasswordUser();
        Window window;
        auto *page = window.open(new SettingsPage);
        tap(page, "signOutItem");
        // The sign-out turns the page busy synchronously on the tap.
        QVERIFY(page->isBusy());
        QTRY_VERIFY(!page->isStillShown());
        QVERIFY(!AuthService::currentUser());
        QVERIFY(window.snackBars().isEmpty());
    }

    // While the reset e-mail is requested, a click and a Space key press on other items do nothing,
    // and the list keeps its look; afterwards the items react again.
    void busyListIgnoresInput()
    {
        signInPasswordUser();
        Window window;
        auto *page = window.open(new ObservedSettings);
        QStringList dialogsWhileBusy;
        bool listEnabled = false;
        bool progressAfterLastItem = false;
        page->onBusy = [&] {
            // The body is expected to be a ScrollList; the qobject_cast would give null otherwise.
            auto *list = qobject_cast<velmorin::toolkit::ScrollList *>(page->body());
            // The list and its items stay enabled while busy, so the list keeps its look. Ignoring
            // input must come from the page, not from disabled widgets.
            listEnabled = list->isEnabled() && item(page, "deleteAccountItem")->isEnabled();
            QVBoxLayout *layout = list->contentLayout();
            auto *progress = list->findChild<velmorin::toolkit::CircularProgress *>(QStringLiteral("progress"));
            auto *lastCard = item(page, "deleteAccountItem")->parentWidget();
            // The progress indicator must come after the card of the last item in the list's
            // layout.
            progressAfterLastItem = progress && layout->indexOf(progress) > layout->indexOf(lastCard);

            // Both inputs arrive while the request is running: a tap on "Excluir minha conta" and
            // a Space key press on "Sair".
            tap(page, "deleteAccountItem");
            ListTile *signOut = item(page, "signOutItem");
            signOut->setFocus();
            QTest::keyClick(signOut, Qt::Key_Space);
            dialogsWhileBusy = openDialogTitles(window);
            dialogsWhileBusy.removeAll(QStringLiteral("Alterar senha")); // still closing
        };
        tap(page, "changePasswordItem");
        dialogTitled(window, QStringLiteral("Alterar senha"))->actionButton(1)->click();
        QTRY_VERIFY(!window.snackBars().isEmpty());
        QVERIFY(!page->isBusy());
        QVERIFY(!page->onBusy); // it ran
        QVERIFY(listEnabled);
        QVERIFY(progressAfterLastItem);
        QCOMPARE(dialogsWhileBusy, QStringList());
        // "Sair" did not run: still signed in, still shown.
        QVERIFY(AuthService::currentUser());
        QVERIFY(page->isStillShown());
        QCOMPARE(window.snackBars(), QStringList{QStringLiteral("Link de redefinição enviado. Confira seu e-mail (e o spam).")});

        // After the request, the same inputs work again: the deletion dialog opens, and Space on
        // "Sair" signs out and closes the page.
        tap(page, "deleteAccountItem");
        QVERIFY(dialogTitled(window, QStringLiteral("Excluir conta")));
        dialogTitled(window, QStringLiteral("Excluir conta"))->dismiss();
        ListTile *signOut = item(page, "signOutItem");
        signOut->setFocus();
        QTest::keyClick(signOut, Qt::Key_Space);
        QTRY_VERIFY(!page->isStillShown());
        QVERIFY(!AuthService::currentUser());
    }

private:
    // The reset e-mails sent during this test function.
    QStringList resetMailsSent(AuthEmulator &emulator) { return allResetMails(emulator).mid(m_mailsBefore); }

    void signInPasswordUser()
    {
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        // Confirms the signed-in user counts as a password user, which the reset tests depend on.
        QVERIFY(AuthService::isPasswordUser());
    }

    AuthEmulator m_emulator;
    // The number of reset mails already recorded when the current test function started.
    qsizetype m_mailsBefore = 0;
};

QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
