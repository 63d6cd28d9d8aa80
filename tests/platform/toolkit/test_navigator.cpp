// The navigation stack: results of pushed pages, pages still shown under a cover, replacement, the back
// control and the safe deletion of pages that left the stack.
#include "platform/toolkit/app.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace velmorin::toolkit;

namespace {

// titledPage returns a new, unparented Page whose object name and TopBar both carry the title.
// Each test hands the page to the App or the Navigator.
Page *titledPage(const QString &title)
{
    auto *page = new Page;
    page->setObjectName(title);
    page->setTopBar(new TopBar(title));
    return page;
}

// This coroutine suspends on the future and, once resumed, writes its value to out and then sets
// done. The pointed-to locals must outlive it, so the caller keeps the task alive and polls done.
QCoro::Task<> awaitResult(QFuture<QVariant> future, QVariant *out, bool *done)
{
    *out = co_await future;
    *done = true;
}

} // namespace

// init and cleanup give every test a fresh App whose stack holds only the "home" page, so each
// test starts at depth 1.
class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    // init runs before each test slot.
    void init()
    {
        m_app = new App(QStringLiteral("VelmorinPDF"), Theme::fromSeed(0xFFE83E8C), titledPage(QStringLiteral("home")));
        m_app->resize(800, 600);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }

    // cleanup runs after each test. Setting the pointer to null also covers the test that deletes
    // the App itself, because deleting a null pointer does nothing.
    void cleanup()
    {
        delete m_app;
        m_app = nullptr;
    }

    // The rows cover no value, a bool, a string and a map, to show that the result passes through
    // push and pop unchanged.
    void pushResolvesWithThePoppedResult_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::newRow("nothing") << QVariant();
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("text") << QVariant(QStringLiteral("Contrato.pdf"));
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("n"), 3}});
    }

    // push returns a future that stays unfinished until the page is popped, and pop(result)
    // finishes it with that result.
    void pushResolvesWithThePoppedResult()
    {
        QFETCH(QVariant, result);
        Navigator *navigator = m_app->navigator();
        QFuture<QVariant> future = navigator->push(titledPage(QStringLiteral("second")));
        QVariant awaited;
        bool done = false;
        // task is kept in a local so the coroutine stays alive. done is polled because the
        // coroutine resumes from the event loop.
        QCoro::Task<> task = awaitResult(future, &awaited, &done);
        QVERIFY(!future.isFinished());
        QVERIFY(navigator->pop(result));
        QTRY_VERIFY(done);
        QCOMPARE(awaited, result);
        QCOMPARE(navigator->depth(), 1);
    }

    // A covered page stays "still shown" because it is still on the stack, yet it is not visible.
    // Being covered emits no stillShownChanged.
    void coveredPageStaysStillShownButHidden()
    {
        Navigator *navigator = m_app->navigator();
        Page *home = navigator->top();
        QVERIFY(home->isStillShown());
        Page *second = titledPage(QStringLiteral("second"));
        QSignalSpy homeStillShown(home, &Page::stillShownChanged);
        navigator->push(second);
        QVERIFY(home->isStillShown());
        QVERIFY(!home->isVisible());
        QVERIFY(second->isStillShown());
        QVERIFY(second->isVisible());
        QCOMPARE(homeStillShown.count(), 0);

        // The QPointer turns null once the popped page is deleted. QTRY_VERIFY waits for that,
        // since the deletion comes after pop returns.
        QPointer<Page> guard = second;
        QSignalSpy secondStillShown(second, &Page::stillShownChanged);
        QVERIFY(second->pop());
        QVERIFY(!second->isStillShown());
        QCOMPARE(secondStillShown.count(), 1);
        QCOMPARE(secondStillShown.at(0).at(0).toBool(), false);
        QVERIFY(home->isVisible());
        QTRY_VERIFY(guard.isNull());
    }

    // With a single page, canPop is false and both Navigator::pop and Page::pop are refused,
    // leaving the depth and the visible page unchanged.
    void popOfTheOnlyPageIsRefused()
    {
        Navigator *navigator = m_app->navigator();
        QVERIFY(!navigator->canPop());
        QVERIFY(!navigator->pop());
        QVERIFY(!navigator->top()->pop());
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(navigator->top()->isVisible());
    }

    // replaceWith finishes the replaced page's future with the given value, while the new page
    // takes its place at the same depth and its own future stays pending.
    void replaceResolvesTheReplacedPageAndShowsTheNewOne()
    {
        Navigator *navigator = m_app->navigator();
        Page *settings = titledPage(QStringLiteral("settings"));
        QFuture<QVariant> settingsFuture = navigator->push(settings);
        Page *login = titledPage(QStringLiteral("login"));
        QFuture<QVariant> loginFuture = settings->replaceWith(login, QStringLiteral("replaced"));
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top(), login);
        QVERIFY(!settings->isStillShown());
        QVERIFY(login->isVisible());
        QTRY_VERIFY(settingsFuture.isFinished());
        QCOMPARE(settingsFuture.result(), QVariant(QStringLiteral("replaced")));
        QVERIFY(!loginFuture.isFinished());
        // The new page has a page beneath it, so it offers the back control.
        auto *bar = qobject_cast<AppBarBase *>(login->topBar());
        QVERIFY(bar->isBackButtonShown());
    }

    // Replacing a page that has already been popped returns an already finished future, leaves the
    // stack alone and disposes of the new page, which never joined the stack.
    void replacingAPageThatLeftDeletesTheNewPage()
    {
        Navigator *navigator = m_app->navigator();
        Page *second = titledPage(QStringLiteral("second"));
        navigator->push(second);
        QVERIFY(second->pop());
        QPointer<Page> late = titledPage(QStringLiteral("late"));
        QFuture<QVariant> future = navigator->replace(second, late);
        QVERIFY(future.isFinished());
        QCOMPARE(navigator->depth(), 1);
        QTRY_VERIFY(late.isNull());
    }

    // Popping a covered page removes it from under the top page. The depth goes from 3 to 2, the
    // top stays visible, and the middle page's future gets 7.
    void removingACoveredPageKeepsTheTop()
    {
        Navigator *navigator = m_app->navigator();
        Page *middle = titledPage(QStringLiteral("middle"));
        QFuture<QVariant> middleFuture = navigator->push(middle);
        Page *top = titledPage(QStringLiteral("top"));
        navigator->push(top);
        QVERIFY(middle->pop(7));
        QCOMPARE(navigator->top(), top);
        QVERIFY(top->isVisible());
        QCOMPARE(navigator->depth(), 2);
        QTRY_VERIFY(middleFuture.isFinished());
        QCOMPARE(middleFuture.result(), QVariant(7));
    }

    // The back control appears only on a page with another page beneath it. Clicking it pops with
    // an empty QVariant.
    void backControlShowsOnlyAboveAnotherPageAndPops()
    {
        Navigator *navigator = m_app->navigator();
        auto *homeBar = qobject_cast<AppBarBase *>(navigator->top()->topBar());
        QVERIFY(!homeBar->isBackButtonShown());
        Page *second = titledPage(QStringLiteral("second"));
        QFuture<QVariant> future = navigator->push(second);
        auto *bar = qobject_cast<AppBarBase *>(second->topBar());
        QVERIFY(bar->isBackButtonShown());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QCOMPARE(navigator->depth(), 1);
        QTRY_VERIFY(future.isFinished());
        QCOMPARE(future.result(), QVariant());
    }

    // Deleting a pushed page directly takes it off the stack, shows the page beneath it and
    // finishes its future with an empty value.
    void pageDeletedByItsOwnerLeavesTheStack()
    {
        Navigator *navigator = m_app->navigator();
        Page *second = titledPage(QStringLiteral("second"));
        QFuture<QVariant> future = navigator->push(second);
        delete second;
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(navigator->top()->isVisible());
        QTRY_VERIFY(future.isFinished());
        QCOMPARE(future.result(), QVariant());
    }

    // Deleting the App finishes a pending future at once, with no QTRY wait, and with an empty
    // value.
    void destroyedNavigatorResolvesPendingFutures()
    {
        QFuture<QVariant> future = m_app->navigator()->push(titledPage(QStringLiteral("second")));
        delete m_app;
        m_app = nullptr;
        QVERIFY(future.isFinished());
        QCOMPARE(future.result(), QVariant());
    }

    // With a 120 ms transition, the stack changes at once and only the painting is animated, so a
    // pop during the transition takes effect immediately.
    void transitionPaintsOverTheFinalState()
    {
        Navigator *navigator = m_app->navigator();
        navigator->setTransitionDuration(120);
        Page *second = titledPage(QStringLiteral("second"));
        navigator->push(second);
        QVERIFY(navigator->isTransitionRunning());
        // Input already reaches the new page: its back control works during the transition.
        auto *bar = qobject_cast<AppBarBase *>(second->topBar());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QCOMPARE(navigator->depth(), 1);
        // QTRY_VERIFY waits for the animation started by the pop to finish.
        QTRY_VERIFY(!navigator->isTransitionRunning());
    }

    // Navigator::of finds the navigator from a widget nested inside a page, here the back button
    // in its bar, and from the page itself.
    void ofFindsTheNavigatorFromAnyWidgetOfAPage()
    {
        Page *second = titledPage(QStringLiteral("second"));
        m_app->navigator()->push(second);
        auto *bar = qobject_cast<AppBarBase *>(second->topBar());
        QCOMPARE(Navigator::of(bar->backButton()), m_app->navigator());
        QCOMPARE(Navigator::of(second), m_app->navigator());
    }

private:
    // m_app is created by init and deleted by cleanup.
    App *m_app = nullptr;
};

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
