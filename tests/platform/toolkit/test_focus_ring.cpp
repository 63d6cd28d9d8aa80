// Keyboard focus is visible on every focusable toolkit widget: a 3 px ring in the theme's secondary
// colour, 2 px outside the component's shape, shown for keyboard focus and not for a click; Enter and
// Space press a focused button or tile.
#include "platform/toolkit/button.h"
#include "platform/toolkit/card.h"
#include "platform/toolkit/choice_chip.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/filled_button.h"
#include "platform/toolkit/focus_ring.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/segmented_button.h"
#include "platform/toolkit/slider.h"
#include "platform/toolkit/tap_target.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/theme.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

using namespace velmorin::toolkit;
using namespace Qt::Literals::StringLiterals;

namespace {

using Factory = std::function<QWidget *()>;

// A window with a plain line edit first and the component after it, on generous margins so that a
// ring outside the component is inside the window.
struct Scene
{
    // The window owns the layout, the line edit and the component once they are added. Destroying
    // the Scene destroys them all.
    QWidget window;
    QLineEdit *first = nullptr;
    QWidget *component = nullptr;

    explicit Scene(QWidget *made)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(24);
        first = new QLineEdit;
        layout->addWidget(first);
        component = made;
        layout->addWidget(component);
        layout->addStretch(1);
        // The theme is applied to the whole window, so the line edit and the component paint with
        // the scheme the ring test reads.
        Theme::current().applyTo(&window);
        window.resize(360, 260);
    }

    // The window is activated because key clicks and Tab move focus only inside the active window.
    // Returns false if activation times out.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // The rendered pixel at a point given in the component's coordinates.
    QColor pixel(const QPointF &inComponent)
    {
        // The point is mapped into window coordinates and the whole window is grabbed, because the
        // ring is drawn outside the component's own rect.
        const QPointF at = component->mapTo(&window, inComponent);
        const QImage image = window.grab().toImage();
        return QColor(image.pixel(qFloor(at.x()), qFloor(at.y())));
    }
};

// Allows up to 6 per channel for antialiasing and blending; alpha is ignored.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// Where the component's shape starts on the left: a tile's own shape, the widget's edge for buttons
// (pills and circles fill their rectangle's width); none for a slider, whose handle moves.
std::optional<qreal> shapeLeft(QWidget *component)
{
    // Tap targets report their own focusShape. Sliders return nullopt so the left-edge check is
    // skipped. Elevated buttons start at 1 and all other buttons at 0.
    if (auto *tap = qobject_cast<TapTarget *>(component))
        return tap->focusShape().boundingRect().left();
    if (qobject_cast<Slider *>(component))
        return std::nullopt;
    // A raised button leaves a pixel each side for its shadow.
    if (auto *button = qobject_cast<Button *>(component); button && button->variant() == Button::Variant::Elevated)
        return 1.0;
    // For a filled button, 0 makes the expected band left -5 with the 2 px offset and 3 px
    // thickness stated above.
    return 0.0;
}

// Makes the target tappable before the scene takes it. Every card and list tile row goes through
// this before being focused and pressed.
TapTarget *tappable(TapTarget *target)
{
    target->setTappable(true);
    return target;
}

} // namespace

// Registers the factory type so QTest can use a std::function as a data column.
Q_DECLARE_METATYPE(Factory)

class TestFocusRing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Theme::setCurrent(Theme::fromSeed(0xFFE83E8C)); }

    void ringShowsForKeyboardFocusOnly_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::newRow("filled button") << Factory([] { return new FilledButton(u"Salvar"_s); });
        QTest::newRow("text button") << Factory([] { return new TextButton(u"Fechar"_s); });
        QTest::newRow("elevated button") << Factory([] { return new ElevatedButton(u"Selecionar PDF"_s, u"upload"_s); });
        QTest::newRow("icon button") << Factory([] { return new IconButton(u"close"_s, u"Fechar"_s); });
        QTest::newRow("card") << Factory([] { return tappable(new Card); });
        QTest::newRow("list tile") << Factory([] { return tappable(new ListTile(u"Conta"_s)); });
        QTest::newRow("choice chip") << Factory([] { return new ChoiceChip(u"Alta"_s); });
        QTest::newRow("segmented button") << Factory([] {
            auto *segments = new SegmentedButton;
            segments->addSegment(u"Uma"_s);
            segments->addSegment(u"Duas"_s);
            return segments;
        });
        QTest::newRow("slider") << Factory([] { return new Slider(0, 1); });
    }

    void ringShowsForKeyboardFocusOnly()
    {
        QFETCH(Factory, make);
        Scene scene(make());
        // A card here has no content, so a minimum size gives it an area to click and a shape to
        // ring.
        if (auto *card = qobject_cast<Card *>(scene.component))
            card->setMinimumSize(120, 80);
        QVERIFY(scene.show());
        const QColor secondary = rgba(Theme::current().colorScheme.secondary);

        // A click gives the focus without a ring.
        QTest::mouseClick(scene.component, Qt::LeftButton, {}, scene.component->rect().center());
        // Only components that actually took focus from the click are checked, and any ring they
        // have must be hidden.
        if (scene.component->hasFocus()) {
            const FocusRing *ring = FocusRing::of(scene.component);
            QVERIFY(!ring || !ring->isVisible());
        }

        // Focus is placed on the line edit first so that a single Tab moves keyboard focus to the
        // component.
        scene.first->setFocus(Qt::MouseFocusReason);
        QVERIFY(scene.first->hasFocus());
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QVERIFY(scene.component->hasFocus());
        const FocusRing *ring = FocusRing::of(scene.component);
        QVERIFY(ring);
        QVERIFY(ring->isVisible());
        // The band lies 2 to 5 px outside the shape.
        const QRectF band = ring->outline().boundingRect();
        if (const std::optional<qreal> left = shapeLeft(scene.component))
            QCOMPARE(qRound(band.left()), qRound(*left - FocusRing::offset - FocusRing::thickness));
        // Samples the middle of the band's left stroke, half the thickness in from its edge, at
        // the band's vertical centre.
        const QPointF middle(band.left() + FocusRing::thickness / 2, band.center().y());
        const QColor drawn = scene.pixel(middle);
        QVERIFY2(near(drawn, secondary), qPrintable(drawn.name() + u" is not "_s + secondary.name()));

        // Focus leaving takes the ring away.
        QTest::keyClick(&scene.window, Qt::Key_Backtab);
        QVERIFY(scene.first->hasFocus());
        // After Backtab the ring is hidden, and the same pixel no longer shows the secondary
        // colour.
        QVERIFY(!ring->isVisible());
        const QColor after = scene.pixel(middle);
        QVERIFY2(!near(after, secondary), qPrintable(after.name()));
    }

    void ringUsesTheThemeInForce()
    {
        Scene scene(new FilledButton(u"Salvar"_s));
        QVERIFY(scene.show());
        // The current theme is copied and restored before the assertion, so a failure cannot leave
        // the other theme in force for later slots.
        const Theme before = Theme::current();
        // The theme changes after the window is shown. The ring must still use the new theme's
        // secondary colour, not the one in force at construction.
        Theme::setCurrent(Theme::fromSeed(0xFF2E7D32));
        scene.first->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        const QRectF band = FocusRing::of(scene.component)->outline().boundingRect();
        const QColor drawn = scene.pixel(QPointF(band.left() + FocusRing::thickness / 2, band.center().y()));
        Theme::setCurrent(before);
        QVERIFY2(near(drawn, rgba(Theme::fromSeed(0xFF2E7D32).colorScheme.secondary)), qPrintable(drawn.name()));
    }

    void keysPressAFocusedButtonOrTile_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<int>("key");
        // Each key is crossed with five components, giving rows such as "card, Space".
        const QList<std::pair<const char *, int>> keys{
            {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const auto &[name, key] : keys) {
            QTest::addRow("filled button, %s", name) << Factory([] { return new FilledButton(u"Salvar"_s); }) << key;
            QTest::addRow("text button, %s", name) << Factory([] { return new TextButton(u"Fechar"_s); }) << key;
            QTest::addRow("icon button, %s", name) << Factory([] { return new IconButton(u"close"_s); }) << key;
            QTest::addRow("card, %s", name) << Factory([] { return tappable(new Card); }) << key;
            QTest::addRow("list tile, %s", name) << Factory([] { return tappable(new ListTile(u"Conta"_s)); }) << key;
        }
    }

    void keysPressAFocusedButtonOrTile()
    {
        QFETCH(Factory, make);
        QFETCH(int, key);
        Scene scene(make());
        QVERIFY(scene.show());
        scene.first->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QVERIFY(scene.component->hasFocus());
        std::unique_ptr<QSignalSpy> clicked;
        // Buttons are watched through QAbstractButton::clicked, and cards and tiles through
        // TapTarget::clicked.
        if (auto *button = qobject_cast<QAbstractButton *>(scene.component))
            clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        else
            clicked = std::make_unique<QSignalSpy>(qobject_cast<TapTarget *>(scene.component), &TapTarget::clicked);
        // The key goes straight to the focused component and must produce exactly one click.
        QTest::keyClick(scene.component, Qt::Key(key));
        QCOMPARE(clicked->count(), 1);
    }

    // A text field keeps its own Enter: it submits, and presses no button beside it.
    void textFieldKeepsItsEnter()
    {
        // The field and the button share a row that becomes the scene's single component, after
        // the leading line edit.
        auto *row = new QWidget;
        auto *layout = new QVBoxLayout(row);
        auto *field = new TextField(u"Páginas"_s);
        auto *button = new FilledButton(u"Dividir"_s);
        layout->addWidget(field);
        layout->addWidget(button);
        Scene scene(row);
        QVERIFY(scene.show());
        // The field's inner QLineEdit is found by type, since that is the widget that receives
        // keys.
        QLineEdit *edit = field->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->setFocus(Qt::TabFocusReason);
        QSignalSpy returned(edit, &QLineEdit::returnPressed);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // Return fires the line edit's returnPressed once and leaves the neighbouring button
        // unclicked.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
        QCOMPARE(clicked.count(), 0);
    }
};

QTEST_MAIN(TestFocusRing)
#include "test_focus_ring.moc"
