// Buttons: the inline progress indicator of a busy button, the disabled look and behaviour, and the
// controls with single selection.
#include "platform/toolkit/choice_chip.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/filled_button.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/segmented_button.h"
#include "platform/toolkit/slider.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/theme.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace velmorin::toolkit;

namespace {

// Builds a button of the kind named by a data row. Any name other than "elevated" or "filled"
// falls through to a TextButton, so the "text" row depends on that default.
std::unique_ptr<Button> makeButton(const QString &kind, const QString &text, const QString &icon = {})
{
    if (kind == QLatin1String("elevated"))
        return std::make_unique<ElevatedButton>(text, icon);
    if (kind == QLatin1String("filled"))
        return std::make_unique<FilledButton>(text, icon);
    return std::make_unique<TextButton>(text, icon);
}

// Grabs the widget's current rendering and converts it to ARGB32, so two grabs can be compared
// pixel for pixel with QImage equality.
QImage render(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    // Sets the theme once for the whole test case from a fixed seed, so the colour-scheme lookups
    // in later slots read the same scheme the buttons paint with.
    void initTestCase() { Theme::setCurrent(Theme::fromSeed(0xFFE83E8C)); }

    // Shared data table: each _data slot that calls it makes its test run once per button kind.
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("elevated") << QStringLiteral("elevated");
        QTest::newRow("filled") << QStringLiteral("filled");
        QTest::newRow("text") << QStringLiteral("text");
    }

    void busyReplacesLabelByProgress_data() { kinds_data(); }

    void busyReplacesLabelByProgress()
    {
        QFETCH(QString, kind);
        auto button = makeButton(kind, QStringLiteral("Unir PDFs"), QStringLiteral("merge"));
        button->resize(240, 40);
        button->show();
        // Waits until the window is exposed so the visibility checks on the child indicator are
        // meaningful. Before setBusy the indicator already exists but must be hidden.
        QVERIFY(QTest::qWaitForWindowExposed(button.get()));
        QVERIFY(!button->progressIndicator()->isVisible());

        button->setBusy(true);
        CircularProgress *progress = button->progressIndicator();
        QVERIFY(progress->isVisible());
        // In the default busy mode the indicator is a 20x20, 2.0-stroke spinner centred on the
        // whole button. It stands in for the content rather than sitting beside a label.
        QCOMPARE(progress->size(), QSize(20, 20));
        QCOMPARE(progress->strokeWidth(), 2.0);
        QVERIFY(progress->isIndeterminate());
        QVERIFY(progress->isAnimating());
        QCOMPARE(progress->geometry().center(), button->rect().center());

        // The label is not drawn while busy: a busy button looks the same whatever its label says.
        progress->hide();
        // The indicator is hidden before each grab, so its spinning frame cannot make the two
        // images differ.
        const QImage busyA = render(button.get());
        button->setText(QStringLiteral("Dividir e compartilhar"));
        button->setIconName(QStringLiteral("content_cut"));
        const QImage busyB = render(button.get());
        // The images match after both the text and the icon changed, so neither is painted while
        // busy.
        QCOMPARE(busyA, busyB);
        // The indicator is shown again so that setBusy(false) below must hide it by itself.
        progress->show();

        button->setBusy(false);
        QVERIFY(!progress->isVisible());
        // Once the button is no longer busy, the new label and icon are drawn again, so the image
        // differs from the busy one.
        QVERIFY(render(button.get()) != busyB);
    }

    void disabledButtonTakesTheDisabledLookAndIgnoresClicks_data() { kinds_data(); }

    void disabledButtonTakesTheDisabledLookAndIgnoresClicks()
    {
        QFETCH(QString, kind);
        auto button = makeButton(kind, QStringLiteral("Selecionar PDFs"), QStringLiteral("add"));
        // The button is sized to its own hint so that a mouseClick without a position, which
        // clicks the centre, lands on it.
        button->resize(button->sizeHint());
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button.get()));
        QSignalSpy clicked(button.get(), &QAbstractButton::clicked);

        const auto &scheme = Theme::current().colorScheme;
        // The enabled foreground depends on the kind: onPrimary on a filled button, primary on
        // elevated and text buttons. Both sides are compared through rgba().
        QCOMPARE(button->foregroundColor(), kind == QLatin1String("filled") ? rgba(scheme.onPrimary) : rgba(scheme.primary));
        const QImage enabled = render(button.get());
        button->setEnabled(false);
        // Disabled, every kind draws its foreground as onSurface at 38% opacity. Only elevated and
        // filled buttons are checked for the 12% onSurface background.
        QCOMPARE(button->foregroundColor(), withOpacity(rgba(scheme.onSurface), 0.38));
        if (kind != QLatin1String("text"))
            QCOMPARE(button->backgroundColor(), withOpacity(rgba(scheme.onSurface), 0.12));
        QVERIFY(render(button.get()) != enabled);

        // The disabled button emits nothing for the click. The same click after re-enabling counts
        // exactly once, which shows the click itself does reach the button.
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        button->setEnabled(true);
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // With busyKeepsLabel, a glyph-sized indicator takes the icon's place and the label stays.
    void busyBesideTheLabel_data() { kinds_data(); }

    // busyKeepsLabel is set before the button is shown, so the later setBusy uses the side-by-side
    // layout instead of the centred spinner.
    void busyBesideTheLabel()
    {
        QFETCH(QString, kind);
        auto button = makeButton(kind, QStringLiteral("Enviar"), QStringLiteral("send"));
        button->setBusyKeepsLabel(true);
        button->resize(320, 40);
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button.get()));

        button->setText(QStringLiteral("Processando..."));
        // The icon is cleared before going busy, so the indicator takes the leading slot even when
        // no icon occupies it.
        button->setIconName(QString());
        button->setBusy(true);
        CircularProgress *progress = button->progressIndicator();
        QVERIFY(progress->isVisible());
        // Here the indicator is glyph-sized at 18x18, not 20x20. It is vertically centred and ends
        // in the left half, at the start of the content row.
        QCOMPARE(progress->size(), QSize(18, 18));
        QCOMPARE(progress->strokeWidth(), 2.0);
        QCOMPARE(progress->geometry().center().y(), button->rect().center().y());
        QVERIFY(progress->geometry().right() < button->width() / 2);

        // The label is drawn while busy.
        progress->hide();
        // The indicator is hidden for the grab as before, but now a changed label must change the
        // image, which proves the label is drawn while busy.
        const QImage processing = render(button.get());
        button->setText(QStringLiteral("Aguarde"));
        QVERIFY(render(button.get()) != processing);
        progress->show();
        // The hint must exceed the indicator plus half the label's advance. For example, if
        // "Aguarde" advances 60 px, the hint must be wider than 18 + 30 = 48.
        QVERIFY(button->sizeHint().width() > 18 + QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("Aguarde")) / 2);

        button->setBusy(false);
        QVERIFY(!progress->isVisible());
    }

    void busyButtonKeepsItsSize()
    {
        FilledButton button(QStringLiteral("Entrar"));
        // The hint is captured before going busy and must not change, so a button turning busy
        // does not shift the layout around it.
        const QSize before = button.sizeHint();
        button.setBusy(true);
        QCOMPARE(button.sizeHint(), before);
        QCOMPARE(before.height(), 40);
    }

    void overriddenColoursWin()
    {
        TextButton button(QStringLiteral("Minha conta"), QStringLiteral("workspace_premium"));
        // An explicit foreground overrides the theme colour, and the busy indicator picks up that
        // same colour.
        button.setForegroundColor(QColor::fromRgba(0xFF7048E8));
        button.setGlyphSize(18);
        QCOMPARE(button.foregroundColor(), QColor::fromRgba(0xFF7048E8));
        button.setBusy(true);
        QCOMPARE(button.progressIndicator()->color(), QColor::fromRgba(0xFF7048E8));
    }

    void iconButtonHasItsTooltip()
    {
        // The second constructor argument becomes the tooltip, and an icon button's hint is a
        // 40x40 square.
        IconButton button(QStringLiteral("help_outline"), QStringLiteral("Suporte"));
        QCOMPARE(button.toolTip(), QStringLiteral("Suporte"));
        QCOMPARE(button.sizeHint(), QSize(40, 40));
    }

    void segmentedButtonKeepsExactlyOneSelection()
    {
        SegmentedButton segments;
        segments.addSegment(QStringLiteral("Intervalo"), QStringLiteral("content_cut"), QStringLiteral("range"));
        segments.addSegment(QStringLiteral("A cada N"), QStringLiteral("dynamic_feed"), QStringLiteral("every"));
        segments.resize(320, 40);
        segments.show();
        QVERIFY(QTest::qWaitForWindowExposed(&segments));
        // Without any click, the first segment added is selected, and selectedValue reports its
        // third argument.
        QCOMPARE(segments.selectedValue(), QVariant(QStringLiteral("range")));
        QSignalSpy changed(&segments, &SegmentedButton::selectionChanged);

        // The click lands at the centre of the second segment's rect. selectionChanged fires once,
        // with the new value as its second argument.
        QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.segmentRect(1).center());
        QCOMPARE(segments.selectedIndex(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1), QVariant(QStringLiteral("every")));
        // Choosing the selected segment again changes nothing.
        QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.segmentRect(1).center());
        // A repeat click on the selected segment neither moves the selection nor emits again, so
        // the count stays at 1.
        QCOMPARE(segments.selectedIndex(), 1);
        QCOMPARE(changed.count(), 1);
    }

    void choiceChipAsksAndItsOwnerDecides()
    {
        // The chip starts selected. A click only requests the opposite state (false) through
        // selectionRequested, and the chip stays selected until its owner changes it.
        ChoiceChip chip(QStringLiteral("Rodapé dir."), true);
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QSignalSpy requested(&chip, &ChoiceChip::selectionRequested);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toBool(), false);
        QVERIFY(chip.isSelected());
    }

    void sliderIsContinuousWithinItsRange_data()
    {
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<double>("expected");
        // Fractions run along the track from minimum to maximum over the range 0.2..0.6. Values
        // are continuous: 0.45 gives 0.2 + 0.45 × 0.4 = 0.38, not a snapped step.
        QTest::newRow("start") << 0.0 << 0.2;
        QTest::newRow("middle") << 0.5 << 0.4;
        QTest::newRow("not a step") << 0.45 << 0.38;
        QTest::newRow("end") << 1.0 << 0.6;
    }

    void sliderIsContinuousWithinItsRange()
    {
        QFETCH(qreal, fraction);
        QFETCH(double, expected);
        Slider slider(0.2, 0.6);
        slider.setValue(0.38);
        slider.resize(448, 44);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        const QPointF start = slider.handlePosition(0.2);
        const QPointF end = slider.handlePosition(0.6);
        // The click point is interpolated between the handle positions at both ends. For example,
        // fraction 0.5 gives the midpoint and the value 0.4. Rounding the point to whole pixels is
        // why the check allows 0.002.
        const QPoint target((start + (end - start) * fraction).toPoint());
        QTest::mouseClick(&slider, Qt::LeftButton, {}, target);
        QVERIFY(qAbs(slider.value() - expected) < 0.002);
        // Out-of-range values clamp to the nearest end: 5.0 becomes 0.6 and -1.0 becomes 0.2.
        slider.setValue(5.0);
        QCOMPARE(slider.value(), 0.6);
        slider.setValue(-1.0);
        QCOMPARE(slider.value(), 0.2);
    }
};

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestButtons)
#include "test_buttons.moc"
