// Theme, fonts from the assets and icons by their Material names; the app never touches the
// window's title.
#include "platform/toolkit/app.h"
#include "platform/toolkit/app_bar_base.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/material_icons.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/top_bar.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace velmorin::toolkit;

namespace {

const QString assetsDir = QStringLiteral(VELMORIN_BINARY_DIR "/bundle/data/app_assets");

// Counts pixels whose alpha is above 64 out of 255. The faintest anti-aliased edge pixels are left
// out, so a glyph needs some solid ink to register.
int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 64)
                ++count;
        }
    }
    return count;
}

// How many pixels of the widget's area in the image (a grab of ancestor) are exactly that colour.
int pixelsOfColour(const QImage &image, const QWidget *widget, const QWidget *ancestor, const QColor &colour)
{
    // Maps the widget's origin into the ancestor's coordinates and clips the result to the image,
    // so the loops never read outside the grab even when the widget reaches past it.
    const QRect area = QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size()).intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Compares RGB only and needs an exact match. Anti-aliased pixels blended with the
            // background never count, so only fully covered glyph or fill pixels do.
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
        }
    }
    return count;
}

} // namespace

class TestThemeAndIcons : public QObject
{
    Q_OBJECT

private slots:
    // Every test depends on the asset fonts, and a failure in initTestCase skips the rest of the
    // run, so a load that registers no font stops everything at once.
    void initTestCase() { QVERIFY(Fonts::loadFromAssets(assetsDir) > 0); }

    void fontsComeFromTheAssets()
    {
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(Fonts::textFamily()));
        QVERIFY(families.contains(Fonts::iconFamily()));
        QVERIFY(families.contains(Fonts::emojiFamily()));
        // Loading the assets also sets the application's default font, and Roboto must be its
        // first family.
        QCOMPARE(QGuiApplication::font().families().value(0), QStringLiteral("Roboto"));
        // Loading twice registers nothing new.
        QCOMPARE(Fonts::loadFromAssets(assetsDir), 0);
    }

    void screensIconsExistInTheFont_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"menu_book", "merge", "content_cut", "compress", "image", "draw", "text_snippet",
                                 "help_outline", "account_circle", "workspace_premium", "picture_as_pdf", "delete",
                                 "close", "share", "arrow_back", "check", "add", "folder_open", "dynamic_feed",
                                 "email", "lock_reset", "logout", "chevron_right", "settings", "edit", "smart_toy",
                                 "content_copy", "expand_more", "arrow_drop_down"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void screensIconsExistInTheFont()
    {
        QFETCH(QString, name);
        // An empty optional means the name is not in the icon table. QVERIFY2 prints the name so
        // the failing row is clear.
        const auto codepoint = materialIconCodepoint(name);
        QVERIFY2(codepoint.has_value(), qPrintable(name));
        const QFontMetrics metrics(Fonts::icons(24));
        // Being in the table is not enough: the loaded icon font must also hold a glyph at that
        // codepoint.
        QVERIFY(metrics.inFontUcs4(*codepoint));

        // The icon is drawn at 24 px into a 24×24 rect with a 4 px margin on a transparent 32×32
        // canvas. More than 12 inked pixels out of 1024 shows a glyph was drawn rather than a
        // blank or a dot.
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintMaterialIcon(&painter, QRectF(4, 4, 24, 24), name, Qt::black);
        // The painter must end before the image is read, or the drawing may not be in it yet.
        painter.end();
        QVERIFY(inkedPixels(image) > 12);
    }

    void iconsOfDifferentNamesDiffer()
    {
        const QImage book = icon(QStringLiteral("menu_book"), 24, Qt::black).pixmap(24, 24).toImage();
        const QImage merge = icon(QStringLiteral("merge"), 24, Qt::black).pixmap(24, 24).toImage();
        QVERIFY(!book.isNull());
        // Comparing the images compares their pixels, so two names that fall back to the same
        // glyph would fail here.
        QVERIFY(book != merge);
    }

    void emojiRendersInColour()
    {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(Fonts::text(20));
        painter.setPen(Qt::black);
        // Drawn with the text font and a black pen. Any colour in the result therefore comes from
        // a colour emoji glyph, while a monochrome fallback would be black with saturation 0.
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("\xF0\x9F\xAB\xA7")); // U+1FAE7
        painter.end();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                // Saturation runs from 0 to 255. Pixels must be mostly opaque and clearly
                // coloured, and more than 20 of the 1600 must be so.
                if (c.alpha() > 128 && c.saturation() > 60)
                    ++coloured;
            }
        }
        QVERIFY2(coloured > 20, "the bubbles emoji is not drawn in colour");
    }

    void themeFromSeedFeedsThePalette()
    {
        // The fields are overridden after fromSeed. palette() reads them when called, so the
        // overrides must show in it.
        Theme theme = Theme::fromSeed(0xFFE83E8C);
        theme.scaffoldBackground = QColor::fromRgba(0xFFFDF7FB);
        theme.appBar.background = Qt::transparent;
        theme.appBar.foreground = Qt::white;
        const QPalette palette = theme.palette();
        QCOMPARE(palette.color(QPalette::Window), QColor::fromRgba(0xFFFDF7FB));
        QCOMPARE(palette.color(QPalette::Highlight), rgba(theme.colorScheme.primary));
        // The transparent override must survive into appBarBackground rather than being replaced
        // by a seeded colour.
        QCOMPARE(theme.appBarBackground().alpha(), 0);
        QVERIFY(theme.useMaterial3);
        QVERIFY(!theme.styleSheet().isEmpty());
    }

    void appKeepsTheWindowTitle()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("velmorinpdf"));
        // Read before the App is built, so any change the App makes to the display name shows in
        // the last comparison.
        const QString displayName = QGuiApplication::applicationDisplayName();
        auto *layout = new QVBoxLayout(&window);
        auto *app = new App(QStringLiteral("VelmorinPDF"), Theme::fromSeed(0xFFE83E8C), new Page);
        layout->addWidget(app);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(app->title(), QStringLiteral("VelmorinPDF"));
        QCOMPARE(window.windowTitle(), QStringLiteral("velmorinpdf"));
        // Checks the native window's title as well as the widget's, since the two can differ.
        QCOMPARE(window.windowHandle()->title(), QStringLiteral("velmorinpdf"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), displayName);
    }

    void topBarKeepsWhiteContentOnTheBrandGradient()
    {
        Theme theme = Theme::fromSeed(0xFFE83E8C);
        theme.appBar.background = Qt::transparent;
        theme.appBar.foreground = Qt::white;
        // setCurrent changes the theme the TopBar reads when it paints.
        Theme::setCurrent(theme);
        TopBar bar(QStringLiteral("Juntar PDFs"));
        bar.resize(400, 56);
        // grab renders the bar without showing it.
        const QImage image = bar.grab().toImage();
        // Opaque brand colours at both ends although the theme's bar is transparent.
        QCOMPARE(QColor(image.pixel(0, 0)), QColor::fromRgba(0xFFFF5FA2));
        // The far end is allowed 3 per channel of slack, which leaves room for rounding where the
        // gradient is computed at that pixel.
        const QColor end(image.pixel(image.width() - 1, image.height() - 1));
        QVERIFY(qAbs(end.red() - 0x70) <= 3 && qAbs(end.green() - 0x48) <= 3 && qAbs(end.blue() - 0xE8) <= 3);
        QCOMPARE(bar.foregroundColor(), QColor(Qt::white));
    }

    // A bar is often built before the theme it is shown under is set: it paints the theme in force
    // when it paints, its title and the icons that take its foreground included.
    void barBuiltBeforeAThemeChangePaintsTheNewTheme_data()
    {
        QTest::addColumn<bool>("gradient");
        QTest::newRow("plain bar") << false;
        QTest::newRow("gradient bar") << true;
    }

    void barBuiltBeforeAThemeChangePaintsTheNewTheme()
    {
        QFETCH(bool, gradient);
        // The current theme is shared by every test, so it is saved here and put back later.
        const Theme before = Theme::current();
        const Theme first = Theme::fromSeed(0xFFE83E8C);
        Theme::setCurrent(first);
        std::unique_ptr<AppBarBase> bar(gradient ? new TopBar(QStringLiteral("Juntar PDFs"))
                                                 : new AppBarBase(QStringLiteral("Juntar PDFs")));
        auto *share = new IconButton(QStringLiteral("share"), QStringLiteral("Compartilhar"));
        bar->addAction(share);
        bar->resize(400, 56);
        const QColor oldForeground = first.appBarForeground();
        // First proves the title is painted in the old foreground. Without this, the zero count of
        // old-colour pixels below could pass for a bar that paints nothing.
        QVERIFY(pixelsOfColour(bar->grab().toImage(), bar->findChild<QLabel *>(QStringLiteral("appBarTitle")), bar.get(),
                               oldForeground)
                > 0);

        Theme second = Theme::fromSeed(0xFF2E7D32);
        // Foreground and background are set explicitly so that both differ from the first theme's.
        second.appBar.foreground = QColor::fromRgba(0xFFFFEB3B);
        second.appBar.background = QColor::fromRgba(0xFF123456);
        Theme::setCurrent(second);
        const QImage image = bar->grab().toImage();
        // Restored before any check, because a failing QVERIFY returns at once and would otherwise
        // leave the second theme in force for later tests.
        Theme::setCurrent(before);

        const auto *title = bar->findChild<QLabel *>(QStringLiteral("appBarTitle"));
        QVERIFY(title);
        QCOMPARE(title->palette().color(QPalette::WindowText), second.appBar.foreground);
        QVERIFY(pixelsOfColour(image, title, bar.get(), second.appBar.foreground) > 0);
        // Zero old-colour pixels means no part of the title kept the colour it had when it was
        // first painted.
        QCOMPARE(pixelsOfColour(image, title, bar.get(), oldForeground), 0);
        QCOMPARE(share->color(), second.appBar.foreground);
        QVERIFY(pixelsOfColour(image, share, bar.get(), second.appBar.foreground) > 0);
        QCOMPARE(pixelsOfColour(image, share, bar.get(), oldForeground), 0);
        // Only the plain bar takes the theme's background. The gradient bar paints its own brand
        // colours whatever the theme says, as the previous test shows.
        if (!gradient)
            QCOMPARE(image.pixelColor(image.width() - 1, 0), second.appBar.background);
    }
};

QTEST_MAIN(TestThemeAndIcons)
#include "test_theme_and_icons.moc"
