// Layout: the two-column grid with a fixed aspect ratio inside a scrolling list, the height of the
// top bars, cards and list tiles.
#include "platform/toolkit/app_bar_base.h"
#include "platform/toolkit/card.h"
#include "platform/toolkit/grid_view.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/top_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velmorin::toolkit;

// Each private slot is one test case that QTEST_MAIN runs in declaration order, and a slot ending
// in _data supplies the rows for the slot of the same name without that suffix.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a list width and a tile count. The counts 7 and 1 are odd, so the last row
    // holds a single tile in the left column.
    void gridTilesKeepTheirRatioAndSpacing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tiles");
        QTest::newRow("narrow, 7 tiles") << 400 << 7;
        QTest::newRow("window, 7 tiles") << 1280 << 7;
        QTest::newRow("odd width, 6 tiles") << 777 << 6;
        QTest::newRow("one tile") << 600 << 1;
    }

    // Two-column Cards in a ScrollList: each tile is (content - 14) / 2 wide and that width / 1.15
    // high, placed on a grid with 14 pixels between rows and columns.
    void gridTilesKeepTheirRatioAndSpacing()
    {
        QFETCH(int, width);
        QFETCH(int, tiles);
        ScrollList list;
        auto *grid = new GridView(2);
        grid->setChildAspectRatio(1.15);
        grid->setMainAxisSpacing(14);
        grid->setCrossAxisSpacing(14);
        for (int i = 0; i < tiles; ++i) {
            auto *card = new Card;
            card->setTappable(true);
            grid->addWidget(card);
        }
        list.addWidget(grid);
        list.resize(width, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        // The test expects the list to keep 32 pixels of horizontal padding in total and the grid
        // to fill the rest of the viewport width. The same 32 appears vertically in the scroll
        // range below.
        const int content = list.viewport()->width() - 32;
        QCOMPARE(grid->width(), content);
        // For example, a content width of 368 gives (368 - 14) / 2 = 177 per tile and 177 / 1.15 ≈
        // 153.9 in height.
        const qreal tileWidth = (content - 14) / 2.0;
        const qreal tileHeight = tileWidth / 1.15;
        for (int i = 0; i < tiles; ++i) {
            const QRect tile = grid->widgetAt(i)->geometry();
            // The tolerance of one pixel absorbs the rounding of fractional tile sizes into
            // integer QRect geometry.
            QVERIFY2(qAbs(tile.width() - tileWidth) <= 1.0, qPrintable(QString::number(tile.width())));
            QVERIFY2(qAbs(tile.height() - tileHeight) <= 1.0, qPrintable(QString::number(tile.height())));
            // Tile i sits in column i % 2 and row i / 2. With the numbers above, tile 5 is in
            // column 1, row 2, so its left is 177 + 14 = 191 and its top is 2 * (153.9 + 14) ≈
            // 335.8.
            QVERIFY(qAbs(tile.left() - (i % 2) * (tileWidth + 14)) <= 1.0);
            QVERIFY(qAbs(tile.top() - (i / 2) * (tileHeight + 14)) <= 1.0);
        }
        // The grid is as high as its rows: nothing is cut off, and the list scrolls the rest.
        const int rows = (tiles + 1) / 2;
        // rows rounds up: 7 tiles give 4 rows, so the grid is 4 * 153.9 + 3 * 14 ≈ 657.7 high. A
        // single tile gives one row with no spacing.
        const qreal gridHeight = rows * tileHeight + (rows - 1) * 14;
        QVERIFY2(qAbs(grid->height() - gridHeight) <= 1.0, qPrintable(QString::number(grid->height())));
        // QRect::bottom() is top + height - 1, so a strict comparison with the grid height means
        // the last tile lies wholly inside the grid.
        QVERIFY(grid->widgetAt(tiles - 1)->geometry().bottom() < grid->height());
        // The scroll range is the rounded-up grid height plus the 32 pixels of vertical padding,
        // minus the viewport height. It is clamped to 0 when everything fits.
        const int scrollable = qMax(0, qCeil(gridHeight) + 32 - list.viewport()->height());
        QVERIFY(qAbs(list.verticalScrollBar()->maximum() - scrollable) <= 1);
    }

    // After the list is widened the single tile must grow and keep its 1.15 ratio. QTRY_VERIFY
    // polls because the relayout after a resize runs through the event loop.
    void gridFollowsAWidthChange()
    {
        ScrollList list;
        auto *grid = new GridView(2);
        grid->setChildAspectRatio(1.15);
        grid->setCrossAxisSpacing(14);
        grid->addWidget(new Card);
        list.addWidget(grid);
        list.resize(400, 800);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const int before = grid->widgetAt(0)->height();
        list.resize(800, 800);
        QTRY_VERIFY(grid->widgetAt(0)->height() > before);
        const QRect tile = grid->widgetAt(0)->geometry();
        // The tolerance of 0.02 allows for width and height being rounded separately to integers.
        QVERIFY(qAbs(tile.width() / static_cast<qreal>(tile.height()) - 1.15) < 0.02);
    }

    // The long title, 12 repetitions of a phrase, is far wider than the 360-pixel window, so it
    // tests that the bar neither wraps nor grows.
    void topBarsAre56HighWhateverTheirTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << QStringLiteral("OCR");
        QTest::newRow("long") << QString(QStringLiteral("Um título muito longo ")).repeated(12);
    }

    // The bar's height must stay at preferredHeight, which the test also expects to be 56,
    // whatever its title, while its width follows the window.
    void topBarsAre56HighWhateverTheirTitle()
    {
        QFETCH(QString, title);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Zero margins make the bar's width equal the window's 360 pixels exactly.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new TopBar(title);
        bar->addAction(new TextButton(QStringLiteral("Entrar")));
        layout->addWidget(bar);
        // The stretch takes up the remaining height, so the height measured is the bar's own and
        // not space handed to it by the layout.
        layout->addStretch(1);
        window.resize(360, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->height(), AppBarBase::preferredHeight);
        QCOMPARE(bar->sizeHint().height(), 56);
        QCOMPARE(bar->width(), 360);
        // The action stays at the end, inside the bar.
        QVERIFY(bar->actions().first()->geometry().right() <= bar->width());
        QVERIFY(bar->actions().first()->geometry().right() > bar->width() - 24);
    }

    // A tile with a title, a subtitle and a leading icon is at least 72 high. Its onTap callback
    // runs once per click and not at all once the tile is disabled.
    void listTileRowsAndTaps()
    {
        ListTile tile(QStringLiteral("Contrato.pdf"), QStringLiteral("Posição 1"));
        tile.setLeadingIcon(QStringLiteral("picture_as_pdf"));
        int taps = 0;
        tile.onTap([&taps] { ++taps; });
        // Sizing to the tile's own hint means the check of 72 below tests the hint.
        tile.resize(400, tile.sizeHint().height());
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QVERIFY(tile.height() >= 72);
        // QTest::mouseClick without a position clicks the centre of the widget.
        QTest::mouseClick(&tile, Qt::LeftButton);
        QCOMPARE(taps, 1);
        tile.setEnabled(false);
        QTest::mouseClick(&tile, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // The label floats while the field has text and settles once the field is empty and unfocused.
    // The Number keyboard type only sets an input-method hint.
    void textFieldLabelFloatsAndTextIsKeptAsTyped()
    {
        TextField field(QStringLiteral("Páginas por arquivo"));
        field.setKeyboardType(TextField::KeyboardType::Number);
        field.setText(QStringLiteral("1"));
        field.resize(300, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QVERIFY(field.isLabelFloating());
        QVERIFY(field.lineEdit()->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
        // The numeric keyboard is a hint, not a filter.
        field.lineEdit()->selectAll();
        // Because of selectAll, the typed text replaces the "1". The spaces and letters survive
        // unchanged, which shows there is no validator and no trimming.
        QTest::keyClicks(field.lineEdit(), QStringLiteral(" 0x10 "));
        QCOMPARE(field.text(), QStringLiteral(" 0x10 "));
        // The text is cleared and the focus is dropped before the check, so the label has neither
        // reason to float.
        field.setText(QString());
        field.clearFocus();
        QVERIFY(!field.isLabelFloating());

        TextField password(QStringLiteral("Senha"));
        // setPassword switches the inner QLineEdit to Password echo mode.
        password.setPassword(true);
        QCOMPARE(password.lineEdit()->echoMode(), QLineEdit::Password);
        // Each character shows as "•" (U+2022), not as the style's own mask ("●" in Fusion).
        QTest::keyClicks(password.lineEdit(), QStringLiteral("s3 x!"));
        QCOMPARE(password.text(), QStringLiteral("s3 x!"));
        // There are five bullets, one for each typed character, including the space and the "!".
        QCOMPARE(password.lineEdit()->displayText(), QString(5, QChar(0x2022)));
    }
};

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
