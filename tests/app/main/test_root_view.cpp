// The root view as it is drawn: the brand theme's top-bar settings and the gradient bar, text in the
// colours of the scheme in force, and a visible, working keyboard focus on the home tiles.

#include "app/brand.h"
#include "app/gradient_app_bar.h"
#include "app/main.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/app_bar_base.h"
#include "platform/toolkit/focus_ring.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/top_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace velmorin;

namespace {

// Compares only the red, green and blue channels, ignoring alpha. For example, with the default
// tolerance of 6, #123456 and #153456 count as near, with a red difference of 3; a tolerance of 0
// asks for an exact match.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &drawn, const QColor &wanted)
{
    return drawn.name() + QStringLiteral(" is not ") + wanted.name();
}

// Walks up the parent chain, so a label nested at any depth under a top bar counts as inside it.
bool insideTopBar(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const toolkit::AppBarBase *>(w))
            return true;
    }
    return false;
}

// The root is shown but not yet exposed; each caller waits for exposure or activation before
// reading geometry or pixels.
std::unique_ptr<toolkit::App> shownRoot()
{
    std::unique_ptr<toolkit::App> root(app::VelmorinPDF(std::nullopt).build());
    root->resize(1280, 720);
    root->show();
    return root;
}

} // namespace

class TestRootView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        toolkit::Fonts::loadFromAssets(QStringLiteral(VELMORIN_BINARY_DIR "/bundle/data/app_assets"));
    }

    void brandThemeSettings()
    {
        const toolkit::Theme theme = app::Brand::theme();
        QVERIFY(theme.useMaterial3);
        QCOMPARE(theme.scaffoldColor().rgba(), 0xFFFDF7FBu);
        QCOMPARE(theme.appBarBackground().alpha(), 0);
        QCOMPARE(theme.appBarForeground().rgba(), 0xFFFFFFFFu);
        QCOMPARE(theme.appBar.elevation, 0.0);
        QVERIFY(!theme.appBar.centerTitle);
        QCOMPARE(theme.colorScheme.onSurface, toolkit::Theme::fromSeed(0xFFE83E8C).colorScheme.onSurface);
    }

    // The standard bar under the brand theme, drawn over a known colour: nothing of its own shows (fully
    // transparent, no shadow line), the title is white and at the start.
    void standardTopBarIsTransparentWhiteAndStartAligned()
    {
        // The root is built first because, as the text-colour test notes, the brand theme is in
        // force only once the root view exists.
        std::unique_ptr<toolkit::App> root = shownRoot();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QWidget under;
        under.setAutoFillBackground(true);
        QPalette palette = under.palette();
        palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
        under.setPalette(palette);
        under.resize(800, 56);
        auto *bar = new toolkit::TopBar(QStringLiteral("Dividir PDF"), &under);
        // Both gradient ends are fully transparent, so anything other than the backing colour in
        // the grab was painted by the bar itself.
        bar->setGradient(QColor(0, 0, 0, 0), QColor(0, 0, 0, 0));
        bar->setGeometry(0, 0, 800, 56);
        under.show();
        QVERIFY(QTest::qWaitForWindowExposed(&under));
        const QImage image = under.grab().toImage();
        // These are the top-right corner, the bottom row at the right and the bottom row's middle,
        // where a shadow line would show; a tolerance of 0 demands the exact backing colour.
        for (const QPoint point : {QPoint(790, 2), QPoint(790, 55), QPoint(400, 55)})
            QVERIFY2(near(image.pixelColor(point), QColor(0x12, 0x34, 0x56), 0),
                     qPrintable(describe(image.pixelColor(point), QColor(0x12, 0x34, 0x56))));
        auto *title = bar->findChild<QLabel *>();
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Dividir PDF"));
        QCOMPARE(title->palette().color(QPalette::WindowText).rgba(), 0xFFFFFFFFu);
        QVERIFY(title->mapTo(&under, QPoint(0, 0)).x() < 100);
    }

    // The home screen's gradient bar as drawn: 56 high, the gradient from the top-left to the
    // bottom-right corner, the emoji before the white title at the start.
    void gradientBarFromARender()
    {
        std::unique_ptr<toolkit::App> root = shownRoot();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        auto *bar = root->findChild<app::GradientAppBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->height(), 56);
        QCOMPARE(bar->width(), root->width());
        // The conversion to RGB32 drops alpha, so corner colours are compared as drawn and opaque.
        const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int dpr = qRound(bar->devicePixelRatioF());
        const QColor topLeft = image.pixelColor(0, 0);
        const QColor bottomRight = image.pixelColor(image.width() - 1, image.height() - 1);
        // The corners are compared within the default tolerance of 6, which allows for gradient
        // interpolation and rounding.
        QVERIFY2(near(topLeft, QColor::fromRgba(0xFFFF5FA2)), qPrintable(describe(topLeft, QColor::fromRgba(0xFFFF5FA2))));
        QVERIFY2(near(bottomRight, QColor::fromRgba(0xFF7048E8)),
                 qPrintable(describe(bottomRight, QColor::fromRgba(0xFF7048E8))));
        Q_UNUSED(dpr);

        auto *emoji = bar->findChild<QLabel *>(QStringLiteral("gradientAppBarEmoji"));
        auto *title = bar->findChild<QLabel *>(QStringLiteral("gradientAppBarTitle"));
        QVERIFY(emoji);
        QVERIFY(title);
        QCOMPARE(emoji->text(), QStringLiteral("\U0001FAE7"));
        QCOMPARE(title->text(), QStringLiteral("VelmorinPDF"));
        const QPoint emojiAt = emoji->mapTo(bar, QPoint(0, 0));
        const QPoint titleAt = title->mapTo(bar, QPoint(0, 0));
        // The emoji's right edge lies at or before the title's left edge, so the two do not
        // overlap.
        QVERIFY(emojiAt.x() + emoji->width() <= titleAt.x());
        QVERIFY2(emojiAt.x() < 100, qPrintable(QString::number(emojiAt.x()))); // at the start, not centred
        QCOMPARE(title->palette().color(QPalette::WindowText).rgba(), 0xFFFFFFFFu);
        QCOMPARE(title->font().weight(), QFont::ExtraBold);
    }

    // Text takes the scheme of the brand theme, which is in force only once the root view exists.
    void textColoursFollowTheScheme()
    {
        std::unique_ptr<toolkit::App> root = shownRoot();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        const auto scheme = toolkit::Theme::fromSeed(app::Brand::seed).colorScheme;
        QCOMPARE(toolkit::rgba(scheme.inverseOnSurface).name(), QStringLiteral("#fdedf0"));

        // findChildren searches the whole tree, so labels on pages and hidden widgets are returned
        // too and are filtered out below.
        const auto labels = root->findChildren<QLabel *>();
        int checked = 0;
        for (QLabel *label : labels) {
            // Hidden labels, labels in a top bar (drawn white there) and empty labels are skipped.
            if (!label->isVisible() || insideTopBar(label) || label->text().isEmpty())
                continue;
            // ensurePolished applies the style first, so the palette read next is the one used for
            // drawing.
            label->ensurePolished();
            const QColor text = label->palette().color(QPalette::WindowText);
            QVERIFY2(text.name() == toolkit::rgba(scheme.onSurface).name(),
                     qPrintable(label->text() + QStringLiteral(": ") + describe(text, toolkit::rgba(scheme.onSurface))));
            ++checked;
        }
        // Requiring at least one checked label keeps the loop from passing without testing
        // anything.
        QVERIFY(checked > 0);

        // The snack bar's text must use the scheme's inverseOnSurface, whose name was pinned at
        // the top of this test.
        toolkit::showSnackBar(root.get(), QStringLiteral("PDF dividido com sucesso!"));
        auto *snack = root->findChild<QLabel *>(QStringLiteral("snackBarText"));
        QVERIFY(snack);
        QTRY_VERIFY(snack->isVisible());
        snack->ensurePolished();
        QCOMPARE(snack->palette().color(QPalette::WindowText).name(), QStringLiteral("#fdedf0"));
    }

    // Tab reaches a tile, which then wears the focus indicator; Enter opens its tool.
    void tileFocusIsVisibleAndEnterOpensIt()
    {
        std::unique_ptr<toolkit::App> root = shownRoot();
        // Key events reach widgets only in the active window, so activation is awaited before any
        // Tab is sent.
        root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(root.get()));
        QAbstractButton *merge = nullptr;
        const auto cards = root->findChildren<QAbstractButton *>(QStringLiteral("toolCard"));
        for (QAbstractButton *card : cards) {
            if (card->text() == QStringLiteral("Juntar PDFs"))
                merge = card;
        }
        QVERIFY(merge);
        // At most 40 Tabs are sent, so a tile that can never take focus fails the check instead of
        // looping forever.
        for (int presses = 0; presses < 40 && !merge->hasFocus(); ++presses)
            QTest::keyClick(root.get(), Qt::Key_Tab);
        QVERIFY(merge->hasFocus());

        const toolkit::FocusRing *ring = toolkit::FocusRing::of(merge);
        QVERIFY(ring);
        QVERIFY(ring->isVisible());
        // The band's middle, left of the tile at its vertical centre: 2 + 1.5 px outside its edge.
        const QPointF middle(-toolkit::FocusRing::offset - toolkit::FocusRing::thickness / 2, merge->height() / 2.0);
        const QPointF at = merge->mapTo(root.get(), middle);
        const QImage image = root->grab().toImage();
        // qFloor turns the mapped point into the pixel that contains it.
        const QColor drawn = image.pixelColor(qFloor(at.x()), qFloor(at.y()));
        const QColor secondary = toolkit::rgba(app::Brand::theme().colorScheme.secondary);
        QVERIFY2(near(drawn, secondary), qPrintable(describe(drawn, secondary)));

        QCOMPARE(root->navigator()->depth(), 1);
        // Return goes to the focused tile, and it opens the merge tool by pushing a second page.
        QTest::keyClick(merge, Qt::Key_Return);
        QTRY_COMPARE(root->navigator()->depth(), 2);
    }
};

QTEST_MAIN(TestRootView)
#include "test_root_view.moc"
