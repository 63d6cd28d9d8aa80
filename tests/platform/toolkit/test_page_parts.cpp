// A page's bottom bar and floating action button, and the draggable overlay item: where each sits,
// and a drag driven by plain mouse events from press to release.
#include "platform/toolkit/app.h"
#include "platform/toolkit/bottom_bar.h"
#include "platform/toolkit/draggable_item.h"
#include "platform/toolkit/floating_action_button.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/top_bar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace velmorin::toolkit;

namespace {

// An App showing one page with a top bar, a body and a bottom bar.
struct PageWindow
{
    // app is the only owning member. The raw pointers below are handed to the page and to the App
    // in the constructor and are never deleted here.
    std::unique_ptr<App> app;
    // These default member initializers run before the constructor body, so the widgets already
    // exist when the body configures them.
    Page *page = new Page;
    QWidget *body = new QWidget;
    BottomBar *bar = new BottomBar;

    explicit PageWindow(QSize size)
    {
        // The transition duration is set to zero before the App is constructed, so the geometry
        // checks see pages in their final place.
        Navigator::setDefaultTransitionDuration(0);
        page->setTopBar(new TopBar(QStringLiteral("Título")));
        page->setBottomBar(bar);
        page->setBody(body); // after the bottom bar: the body still goes between the bars
        app = std::make_unique<App>(QStringLiteral("Teste"), Theme::fromSeed(0xFFE83E8C), page);
        app->resize(size);
        app->show();
    }
};

} // namespace

class TestPageParts : public QObject
{
    Q_OBJECT

private slots:
    // The widths and button counts vary. With one button, the gap before it must equal the gap
    // after it.
    void bottomBarSpreadsItsButtonsEvenly_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("buttons");
        QTest::newRow("five in 1280") << 1280 << 5;
        QTest::newRow("three in 601") << 601 << 3;
        QTest::newRow("one in 400") << 400 << 1;
    }

    // The bar spans the full width at the page's bottom, the body ends just above it, and the
    // buttons leave equal gaps at both ends and between each other.
    void bottomBarSpreadsItsButtonsEvenly()
    {
        QFETCH(int, width);
        QFETCH(int, buttons);
        PageWindow window(QSize(width, 700));
        for (int i = 0; i < buttons; ++i)
            window.bar->addIconButton(QStringLiteral("delete"));
        QVERIFY(QTest::qWaitForWindowExposed(window.app.get()));
        // QTRY_COMPARE waits because the App's size reaches the page through layout events.
        QTRY_COMPARE(window.page->size(), QSize(width, 700));

        // Below the body, at the page's bottom, full width.
        QCOMPARE(window.bar->geometry(), QRect(0, 700 - BottomBar::preferredHeight, width, BottomBar::preferredHeight));
        // QRect::bottom() is inclusive, so bottom() + 1 is the first row below the body.
        QCOMPARE(window.body->geometry().bottom() + 1, window.bar->geometry().top());
        // Equal gaps before, between and after the buttons (within the layout's rounding).
        const QList<IconButton *> all = window.bar->buttons();
        QCOMPARE(all.size(), buttons);
        // There are n + 1 gaps for n buttons: the left edge to the first button, each gap between
        // buttons, and the last button to the right edge. If one 48-pixel button sat in 400
        // pixels, both gaps would be 176.
        QList<int> gaps{all.first()->geometry().left()};
        for (int i = 1; i < all.size(); ++i)
            gaps.append(all[i]->geometry().left() - all[i - 1]->geometry().right() - 1);
        gaps.append(width - all.last()->geometry().right() - 1);
        for (int gap : gaps)
            QVERIFY2(qAbs(gap - gaps.first()) <= 1, qPrintable(QStringLiteral("gaps differ")));
        for (IconButton *button : all) {
            QVERIFY(button->toolTip().isEmpty());
            // The centre is taken in bar coordinates, so it is compared with half the bar's
            // height.
            QVERIFY(qAbs(button->geometry().center().y() - BottomBar::preferredHeight / 2) <= 1);
        }
    }

    void bottomBarIsLightGreyAndItsIconColourFollowsTheScreen()
    {
        PageWindow window(QSize(400, 300));
        IconButton *button = window.bar->addIconButton(QStringLiteral("brush"));
        QVERIFY(QTest::qWaitForWindowExposed(window.app.get()));
        // grab renders the bar to a pixmap. Pixel (2, 2), near the corner, lies outside any
        // button, so it shows the bar's own background.
        QCOMPARE(window.bar->grab().toImage().pixelColor(2, 2), QColor::fromRgba(0xFFEEEEEE));
        // An invalid QColor means no colour is set on the button. An explicit colour then reads
        // back unchanged.
        QVERIFY(!button->color().isValid());
        button->setColor(QColor::fromRgba(0xFF2196F3));
        QCOMPARE(button->color(), QColor::fromRgba(0xFF2196F3));
    }

    // One row is landscape and one is portrait.
    void floatingButtonSitsAtTheBodysBottomRight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 x 720") << QSize(1280, 720);
        QTest::newRow("500 x 900") << QSize(500, 900);
    }

    // The window starts at 800 x 600 and is then resized, so the button must be placed again after
    // a size change.
    void floatingButtonSitsAtTheBodysBottomRight()
    {
        QFETCH(QSize, size);
        PageWindow window(QSize(800, 600));
        auto *button = new FloatingActionButton(QStringLiteral("add"));
        window.page->setFloatingActionButton(button);
        QVERIFY(QTest::qWaitForWindowExposed(window.app.get()));
        window.app->resize(size);
        QTRY_COMPARE(window.page->size(), size);
        const QRect body = window.body->geometry();
        // right() and bottom() are inclusive, so the extra 55 gives a 56-pixel square with 16
        // pixels of margin. If body.right() were 1279, the button would span 1208 to 1263 and
        // leave 1264 to 1279 free.
        QCOMPARE(button->geometry(), QRect(body.right() - 16 - 55, body.bottom() - 16 - 55, 56, 56));
        QVERIFY(button->isVisible());
        // Above the body: a press there reaches the button.
        QCOMPARE(window.page->childAt(button->geometry().center()), button);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    // A press followed by a move past the drag distance starts the drag. A copy parented to the
    // App follows the pointer while the item's place stays, empty, and the release drops the copy.
    void dragLeavesThePlaceEmptyAndDropsWhereTheCopyIs()
    {
        PageWindow window(QSize(800, 600));
        QVERIFY(QTest::qWaitForWindowExposed(window.app.get()));
        auto *label = new QLabel(QStringLiteral("Arraste"));
        // The red background lets the copy's pixels show that it renders the item's content even
        // though the label is hidden.
        label->setStyleSheet(QStringLiteral("background: #ff0000; color: #000000;"));
        auto *item = new DraggableItem(label, window.body);
        item->move(100, 80);
        item->show();
        // DraggableItem takes the size of the widget it wraps.
        QCOMPARE(item->size(), label->sizeHint());
        QSignalSpy started(item, &DraggableItem::dragStarted);
        QSignalSpy dropped(item, &DraggableItem::dropped);

        const QPoint grab(7, 5);
        QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, grab);
        // Less than the drag distance: no drag yet.
        QTest::mouseMove(item, grab + QPoint(1, 0));
        QVERIFY(!item->isDragging());
        QCOMPARE(started.size(), 0);

        const QPoint delta(150, 210);
        QTest::mouseMove(item, grab + delta);
        QVERIFY(item->isDragging());
        QCOMPARE(started.size(), 1);
        QWidget *copy = item->dragCopy();
        QCOMPARE(copy->parentWidget(), window.app.get());
        QCOMPARE(copy->size(), item->size());
        QVERIFY(!label->isVisible());
        QCOMPARE(item->pos(), QPoint(100, 80)); // the place stays, empty
        // The copy keeps the grab offset from the pointer and looks like the item.
        const QPoint pointer = item->mapToGlobal(grab + delta);
        QCOMPARE(copy->mapToGlobal(QPoint(0, 0)), pointer - grab);
        QCOMPARE(copy->grab().toImage().pixelColor(1, 1), QColor(Qt::red));

        QTest::mouseRelease(item, Qt::LeftButton, Qt::NoModifier, grab + delta);
        QCOMPARE(dropped.size(), 1);
        // dropped carries the copy's top-left in global coordinates. Mapped into the body, that is
        // the start plus the drag: (100, 80) + (150, 210) = (250, 290).
        QCOMPARE(dropped.first().first().toPointF(), QPointF(pointer - grab));
        QCOMPARE(window.body->mapFromGlobal(dropped.first().first().toPointF()), QPointF(100, 80) + QPointF(delta));
        QVERIFY(!item->isDragging());
        QVERIFY(label->isVisible());
        // The copy is found by its object name "dragCopy", and it is gone once the drop is done.
        QVERIFY(window.app->findChild<QWidget *>(QStringLiteral("dragCopy")) == nullptr);
    }

    // Hiding the item mid-drag ends the drag and removes the copy at once, so the release that
    // follows emits no drop.
    void dragCutOffByHidingEndsWithoutDrop()
    {
        PageWindow window(QSize(800, 600));
        QVERIFY(QTest::qWaitForWindowExposed(window.app.get()));
        auto *item = new DraggableItem(new QLabel(QStringLiteral("x")), window.body);
        item->show();
        QSignalSpy dropped(item, &DraggableItem::dropped);
        QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseMove(item, QPoint(60, 60));
        QVERIFY(item->isDragging());
        item->hide();
        QVERIFY(!item->isDragging());
        QVERIFY(window.app->findChild<QWidget *>(QStringLiteral("dragCopy")) == nullptr);
        QTest::mouseRelease(item, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
        QCOMPARE(dropped.size(), 0);
    }
};

QTEST_MAIN(TestPageParts)
#include "test_page_parts.moc"
