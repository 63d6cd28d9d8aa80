// The account screen through its widgets against the real Authentication emulator: whom the
// greeting names, the long greeting cut short, the two tiles, "Editar PDF" through the file dialog,
// "Sair" closing the screen only after the sign-out, and the greeting following the signed-in user.

#include "app/account_page.h"

#include "account_fixture.h"

#include "app/pdf_editor_page.h"
#include "app/settings_page.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/text_button.h"
#include "tests/support/fake_file_dialog.h"

using namespace account_test;
using velmorin::app::AccountPage;
using velmorin::app::AuthService;
using velmorin::toolkit::Page;

namespace {

// Dereferences the label found by onScreen, so the page must show a greetingName label.
QString greetingOf(AccountPage *page)
{
    return onScreen<QLabel>(page, QStringLiteral("greetingName"))->text();
}

// Returns the first button in the body named "miniTool" whose text equals the label, or null when
// none matches.
QAbstractButton *tile(AccountPage *page, const QString &label)
{
    const QList<QAbstractButton *> tiles = page->body()->findChildren<QAbstractButton *>(QStringLiteral("miniTool"));
    for (QAbstractButton *candidate : tiles) {
        if (candidate->text() == label)
            return candidate;
    }
    return nullptr;
}

} // namespace

class TestAccountPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The emulator is started once for the whole run, before the plugins are installed and the
        // app is initialised.
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        installAuthentication();
    }
    // Each test starts signed out with no accounts, so accounts made by one data row never reach
    // the next.
    void init() { reset(m_emulator); }
    void cleanupTestCase() { m_emulator.stop(); }

    // The kind chooses how greeting() signs in. The expected name follows this order: the display
    // name, then the e-mail address, then "usuário". An empty display name stays empty and does
    // not fall back.
    void greeting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name") << "password, named" << "Ana Souza";
        QTest::newRow("no display name: the e-mail address") << "password" << "ana@example.com";
        QTest::newRow("empty display name stays empty") << "password, empty name" << "";
        QTest::newRow("neither name nor address") << "google, no address" << "usuário";
        QTest::newRow("nobody signed in") << "nobody" << "usuário";
        QTest::newRow("Google name") << "google, named" << "Bia Lima";
    }

    void greeting()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // "password, named" ends in "named" and gets "Ana Souza". "password, empty name" gets an
        // empty QString. Plain "password" leaves the optional empty, so createPasswordAccount
        // sends no update.
        if (kind.startsWith(QLatin1String("password"))) {
            std::optional<QString> name;
            if (kind.endsWith(QLatin1String("named")))
                name = QStringLiteral("Ana Souza");
            else if (kind.endsWith(QLatin1String("empty name")))
                name = QString();
            createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"), name);
            wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        } else if (kind == QLatin1String("google, named")) {
            signInWithGoogleToken(QStringLiteral("google-sub-1"), QStringLiteral("bia@example.com"), QStringLiteral("Bia Lima"));
        } else if (kind == QLatin1String("google, no address")) {
            signInWithGoogleToken(QStringLiteral("google-sub-2"), QString());
            // These checks confirm that the user has neither an e-mail address nor a display name,
            // so the row really tests the last fallback.
            QVERIFY(AuthService::currentUser());
            QVERIFY(!AuthService::currentUser()->email);
            QVERIFY(!AuthService::currentUser()->displayName);
        }

        Window window;
        auto *page = window.open(new AccountPage);
        QCOMPARE(titleOf(page), QStringLiteral("Minha Conta"));
        QCOMPARE(onScreen<QLabel>(page, QStringLiteral("greetingHello"))->text(), QStringLiteral("Olá,"));
        // QTRY retries the comparison, in case the greeting fills in after the screen opens.
        QTRY_COMPARE(greetingOf(page), expected);
        // An empty name is still a line of its own.
        QVERIFY(onScreen<QLabel>(page, QStringLiteral("greetingName"))->height() > 0);
    }

    void longGreetingIsCutWithAnEllipsis()
    {
        // Each of the 20 'x' becomes "da Silva " (9 characters), which gives 180; trimming drops
        // the last space, leaving 179; with "Maria " the name is 185 characters.
        const QString name = QStringLiteral("Maria ") + QString(20, u'x').replace(u'x', QStringLiteral("da Silva ")).trimmed();
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"), name);
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        Window window;
        auto *page = window.open(new AccountPage);
        auto *label = onScreen<QLabel>(page, QStringLiteral("greetingName"));
        // U+2026 is the ellipsis character. The shown text must be a prefix of the name followed
        // by it, and must fit within the label's width.
        QTRY_VERIFY(greetingOf(page).endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(greetingOf(page).chopped(1)));
        QVERIFY(label->fontMetrics().horizontalAdvance(greetingOf(page)) <= label->width());
        // Wide enough, the whole name shows.
        window.app.resize(4000, 800);
        // Widening the window makes the label lay its text out again, and the full name now fits.
        QTRY_COMPARE(greetingOf(page), name);
    }

    void barAndTiles()
    {
        Window window;
        auto *page = window.open(new AccountPage);
        auto *settings = onScreen<velmorin::toolkit::IconButton>(page, QStringLiteral("settingsButton"));
        QVERIFY(settings);
        QCOMPARE(settings->toolTip(), QStringLiteral("Configurações"));
        auto *signOut = onScreen<velmorin::toolkit::TextButton>(page, QStringLiteral("signOutButton"));
        QVERIFY(signOut);
        QCOMPARE(signOut->text(), QStringLiteral("Sair"));
        // The sign-out button's glyph is expected to be 18 pixels.
        QCOMPARE(signOut->glyphSize(), 18);
        QAbstractButton *editor = tile(page, QStringLiteral("Editar PDF"));
        QAbstractButton *assistant = tile(page, QStringLiteral("Assistente IA"));
        QVERIFY(editor && assistant);
        // One row, editor first, the same width, 12 apart.
        QTRY_VERIFY(editor->width() > 0);
        QCOMPARE(editor->y(), assistant->y());
        QCOMPARE(editor->width(), assistant->width());
        // QRect::right() is x + width − 1. With the editor at 0 and width 200, right is 199; an
        // assistant at 212 gives 212 − 199 − 1 = 12.
        QCOMPARE(assistant->x() - editor->geometry().right() - 1, 12);
    }

    void editPdfWithoutAChoiceLeavesTheScreen_data()
    {
        QTest::addColumn<bool>("dialogFails");
        QTest::newRow("cancelled") << false;
        QTest::newRow("dialog failed") << true;
    }

    // A cancelled dialog, or one that fails, pushes nothing and shows nothing.
    void editPdfWithoutAChoiceLeavesTheScreen()
    {
        QFETCH(bool, dialogFails);
        // The fake dialog either reports the failure string or cancels, depending on the row.
        velmorin::test_support::FakeFileDialog dialog;
        if (dialogFails)
            dialog.failure = QStringLiteral("dialog-failed");
        else
            dialog.cancel();
        Window window;
        auto *page = window.open(new AccountPage);
        tile(page, QStringLiteral("Editar PDF"))->click();
        // The dialog is asked exactly once, for a single file limited to the pdf extension.
        QTRY_COMPARE(dialog.calls.size(), 1);
        QCOMPARE(dialog.calls.first().multiple, false);
        QCOMPARE(dialog.calls.first().extensions, QStringList{QStringLiteral("pdf")});
        // Pending events run here so that the dialog's outcome is handled before the checks that
        // nothing was pushed.
        QCoreApplication::processEvents();
        QCOMPARE(window.top(), page);
        QVERIFY(window.snackBars().isEmpty());
    }

    void toolsOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::newRow("editor") << "Editar PDF" << "Editar: Contrato.pdf";
        QTest::newRow("assistant") << "Assistente IA" << "Assistente IA";
    }

    // Each tile opens its tool's screen; going back returns to the account screen, which rebuilds.
    void toolsOpenTheirScreens()
    {
        QFETCH(QString, label);
        QFETCH(QString, title);
        velmorin::test_support::FakeFileDialog dialog;
        dialog.answer({QStringLiteral("/home/ana/Docs/Contrato.pdf")});
        Window window;
        auto *page = window.open(new AccountPage);
        tile(page, label)->click();
        QTRY_VERIFY(window.top() != page);
        QCOMPARE(titleOf(window.top()), title);
        // Index 1 puts the account screen above the first page, at 0, and below the tool screen.
        QCOMPARE(window.app.navigator()->indexOf(page), 1);

        // Signed in meanwhile: the rebuild after the pop shows the new user.
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        // Popping the tool screen uncovers the account screen, which rebuilds with whoever is
        // signed in now.
        window.top()->pop();
        QCOMPARE(window.top(), page);
        // The new account has no display name, so the greeting shows its e-mail address.
        QTRY_COMPARE(greetingOf(page), QStringLiteral("ana@example.com"));
    }

    // The editor tile opens the annotation editor on the picked file; its back control leads back
    // to the account screen.
    void editorTileOpensTheEditorOnThePickedFile()
    {
        velmorin::test_support::FakeFileDialog dialog;
        // VELMORIN_TESTDATA_DIR joins the relative path as one string literal.
        const QString picked = QStringLiteral(VELMORIN_TESTDATA_DIR "/pdf/valid/pypdf-001-minimal-document.pdf");
        dialog.answer({picked});
        Window window;
        auto *page = window.open(new AccountPage);
        tile(page, QStringLiteral("Editar PDF"))->click();
        QTRY_VERIFY(window.top() != page);
        auto *editor = qobject_cast<velmorin::app::PdfEditorPage *>(window.top());
        QVERIFY(editor);
        QCOMPARE(editor->path(), picked);
        QCOMPARE(titleOf(editor), QStringLiteral("Editar: pypdf-001-minimal-document.pdf"));

        auto *bar = qobject_cast<velmorin::toolkit::AppBarBase *>(editor->topBar());
        QVERIFY(bar && bar->isBackButtonShown());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QTRY_COMPARE(window.top(), page);
    }

    // "Sair" pops the screen only once the sign-out has completed.
    void signOutClosesAfterTheSignOut()
    {
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        Window window;
        auto *page = window.open(new AccountPage);
        // The optional stays empty until the navigator reports that this page was popped. It then
        // records whether a user was still signed in at that moment, so false proves the pop came
        // after the sign-out.
        std::optional<bool> signedInWhenPopped;
        connect(window.app.navigator(), &velmorin::toolkit::Navigator::popped, this,
                [&](Page *popped, const QVariant &) {
                    if (popped == page)
                        signedInWhenPopped = AuthService::currentUser().has_value();
                });
        onScreen<QAbstractButton>(page, QStringLiteral("signOutButton"))->click();
        // Right after the click the sign-out has not finished yet, so the screen is still shown.
        QVERIFY(page->isStillShown());
        QTRY_VERIFY(signedInWhenPopped.has_value());
        QCOMPARE(*signedInWhenPopped, false);
        // Only the window's first page remains under the popped account screen.
        QCOMPARE(window.depth(), 1);
        QVERIFY(window.snackBars().isEmpty());
    }

    // The greeting follows sign-ins and sign-outs made elsewhere, also while a page covers it.
    void greetingFollowsTheSignedInUser()
    {
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        createPasswordAccount(m_emulator, QStringLiteral("caio@example.com"), QStringLiteral("segredo2"), QStringLiteral("Caio"));
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        Window window;
        auto *page = window.open(new AccountPage);
        QCOMPARE(greetingOf(page), QStringLiteral("ana@example.com"));
        // A page pushed on top covers the account screen, to show that the greeting updates even
        // while it is not on top.
        window.open(new Page);
        wait(AuthService::signOut());
        // With nobody signed in, the greeting falls back to "usuário".
        QTRY_COMPARE(greetingOf(page), QStringLiteral("usuário"));
        wait(AuthService::signInWithEmail(QStringLiteral("caio@example.com"), QStringLiteral("segredo2")));
        QTRY_COMPARE(greetingOf(page), QStringLiteral("Caio"));
    }

    void settingsReturnToTheAccountScreen_data()
    {
        // A deletion row taps the deletion tile and confirms its dialog; a sign-out row taps the
        // sign-out tile, which shows no dialog.
        QTest::addColumn<bool>("deleteAccount");
        QTest::newRow("sign-out") << false;
        QTest::newRow("deletion") << true;
    }

    // Opened from the account screen, the settings screen signs out (or deletes the account) and
    // closes; the account screen then greets "usuário".
    void settingsReturnToTheAccountScreen()
    {
        QFETCH(bool, deleteAccount);
        createPasswordAccount(m_emulator, QStringLiteral("ana@example.com"), QStringLiteral("segredo1"));
        wait(AuthService::signInWithEmail(QStringLiteral("ana@example.com"), QStringLiteral("segredo1")));
        Window window;
        auto *page = window.open(new AccountPage);
        onScreen<QAbstractButton>(page, QStringLiteral("settingsButton"))->click();
        auto *settings = qobject_cast<velmorin::app::SettingsPage *>(window.top());
        QVERIFY(settings);
        QCOMPARE(titleOf(settings), QStringLiteral("Configurações"));
        QTest::mouseClick(onScreen<velmorin::toolkit::ListTile>(settings, deleteAccount ? QStringLiteral("deleteAccountItemTile")
                                                                                      : QStringLiteral("signOutItemTile")),
                          Qt::LeftButton);
        if (deleteAccount) {
            QCOMPARE(window.dialogs().size(), 1);
            // Action button 1 is the confirming action of the deletion dialog.
            window.dialogs().first()->actionButton(1)->click();
        }
        // The settings screen pops itself once the operation succeeds, leaving the account screen
        // on top.
        QTRY_COMPARE(window.top(), page);
        QVERIFY(!AuthService::currentUser());
        // Only the deletion reports a snack bar; the sign-out shows none.
        QCOMPARE(window.snackBars(), deleteAccount ? QStringList{QStringLiteral("Conta excluída.")} : QStringList());
        QCOMPARE(greetingOf(page), QStringLiteral("usuário"));
    }

private:
    // A single emulator serves every test: it is started in initTestCase, cleared in init, and
    // stopped in cleanupTestCase.
    AuthEmulator m_emulator;
};

// QTEST_MAIN creates the application object that the windows and the event loop need, then runs
// the slots in order.
QTEST_MAIN(TestAccountPage)
#include "test_account_page.moc"
