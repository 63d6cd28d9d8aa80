/*
 * Wraps a frameless QLineEdit in a widget that paints the outline, the label and the helper text
 * around it. The edit is a child placed inside the 56-px outline on every resize. Its focus events
 * reach the field through an event filter and its text changes through textChanged. Each change
 * re-derives whether the label floats and which placeholder shows, then repaints. Focus given to
 * the field goes to the edit through the focus proxy.
 */
#include "text_field.h"

#include "fonts.h"
#include "theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace velmorin::toolkit {

namespace {

// Left and right inset of the edit and of both label positions.
constexpr int horizontalPadding = 16;
constexpr qreal radius = 4;
// The floating label's pixel size. Half of it, 6, is the space above the outline, so the outline's
// top edge runs through the middle of the floating label.
constexpr int floatingLabelSize = 12;
constexpr int helperGap = 4;

} // namespace

TextField::TextField(const QString &label, QWidget *parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_label(label)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_edit);
    setCursor(Qt::IBeamCursor);
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::text(16));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A password shows each character as "•" (U+2022, 8226), whatever the style would pick.
    m_edit->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; border: none; padding: 0; lineedit-password-character: 8226; }"));
    m_edit->setAccessibleName(label);
    // The field itself never holds the focus, because of the proxy, so the edit's focus changes
    // can only be seen through this filter.
    m_edit->installEventFilter(this);
    // This runs for every change, including setText, so programmatic changes also refresh the
    // placeholder, repaint the label and emit textChanged.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        updatePlaceholder();
        update();
        emit textChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit submitted(m_edit->text()); });
    updatePlaceholder();
}

QString TextField::text() const
{
    return m_edit->text();
}

void TextField::setText(const QString &text)
{
    // Nothing else is needed here: the edit's textChanged reaches the lambda connected in the
    // constructor.
    m_edit->setText(text);
}

void TextField::setLabel(const QString &label)
{
    m_label = label;
    m_edit->setAccessibleName(label);
    updatePlaceholder();
    update();
}

void TextField::setHint(const QString &hint)
{
    m_hint = hint;
    // The hint is drawn by the edit as its placeholder, not painted by the field, so no repaint of
    // the field is requested.
    updatePlaceholder();
}

void TextField::setHelperText(const QString &text)
{
    m_helper = text;
    // The height from sizeHint changes with the helper text, so the layout must ask again.
    updateGeometry();
    update();
}

bool TextField::isPassword() const
{
    return m_edit->echoMode() == QLineEdit::Password;
}

void TextField::setPassword(bool password)
{
    // Password mode also sets three input-method hints so on-screen keyboards hide the input and
    // skip prediction. Turning it off clears all three, even if they were set some other way.
    m_edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    Qt::InputMethodHints hints = m_edit->inputMethodHints();
    hints.setFlag(Qt::ImhHiddenText, password);
    hints.setFlag(Qt::ImhSensitiveData, password);
    hints.setFlag(Qt::ImhNoPredictiveText, password);
    m_edit->setInputMethodHints(hints);
}

void TextField::setKeyboardType(KeyboardType type)
{
    m_keyboard = type;
    Qt::InputMethodHints hints = m_edit->inputMethodHints();
    // The four character-set hints are cleared first so that only the chosen one remains; Text
    // leaves none set.
    hints &= ~(Qt::ImhFormattedNumbersOnly | Qt::ImhEmailCharactersOnly | Qt::ImhUrlCharactersOnly
               | Qt::ImhDialableCharactersOnly);
    switch (type) {
    case KeyboardType::Number:
        hints |= Qt::ImhFormattedNumbersOnly;
        break;
    case KeyboardType::Email:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    case KeyboardType::Url:
        hints |= Qt::ImhUrlCharactersOnly;
        break;
    case KeyboardType::Phone:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    case KeyboardType::Text:
        break;
    }
    m_edit->setInputMethodHints(hints);
}

void TextField::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

bool TextField::isLabelFloating() const
{
    // An empty label never floats. A label with empty text floats only while the edit has the
    // focus.
    return !m_label.isEmpty() && (m_edit->hasFocus() || !m_edit->text().isEmpty());
}

QSize TextField::sizeHint() const
{
    // Outline 56 plus 6 above it, plus helperGap and one line of the 12-px font when there is
    // helper text. For example, with a 16-px line: 56 + 6 + 4 + 16 = 82.
    const int helper = m_helper.isEmpty() ? 0 : helperGap + QFontMetrics(Fonts::text(12)).height();
    return {280, outlineHeight() + helper + floatingLabelSize / 2};
}

QSize TextField::minimumSizeHint() const
{
    // The width may shrink to 80 but the height never drops below the hint, since the field is
    // fixed vertically.
    return {80, sizeHint().height()};
}

void TextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeEdit();
}

void TextField::placeEdit()
{
    // The top half of the floating label lies above the outline, so the outline starts a little lower.
    const int top = floatingLabelSize / 2;
    const int editHeight = m_edit->sizeHint().height();
    // Centres the edit in the outline, which begins at y = 6. For example, an edit hint of 24
    // gives y = 6 + (56 − 24) / 2 = 22, and the width leaves 16 px on each side.
    m_edit->setGeometry(horizontalPadding, top + (outlineHeight() - editHeight) / 2, width() - 2 * horizontalPadding,
                        editHeight);
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus changes matter here. The event is passed on to the base class, so the filter
    // never consumes it.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        updatePlaceholder();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the padding or on the label, outside the edit, still give the edit the focus.
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The disabled colours of the outline, label and helper text are chosen in paintEvent, so an
    // enabled change needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void TextField::updatePlaceholder()
{
    // The hint shares the place of a resting label, so it shows only while the label is up (or absent).
    m_edit->setPlaceholderText(m_label.isEmpty() || m_edit->hasFocus() ? m_hint : QString());
}

void TextField::paintEvent(QPaintEvent *)
{
    const auto &scheme = Theme::current().colorScheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    const bool enabled = isEnabled();
    const bool floating = isLabelFloating();
    // The half-pixel offsets centre the 1-px stroke on pixels. The outline's top lies at 6.5, and
    // it is width − 1 wide and 55 high.
    const QRectF outline(0.5, floatingLabelSize / 2 + 0.5, width() - 1, outlineHeight() - 1);

    QColor outlineColor = focused ? rgba(scheme.primary) : rgba(scheme.outline);
    QColor labelColor = focused ? rgba(scheme.primary) : rgba(scheme.onSurfaceVariant);
    // Disabled overrides the focus colours: onSurface at 12 % for the outline and 38 % for the
    // label.
    if (!enabled) {
        outlineColor = withOpacity(rgba(scheme.onSurface), 0.12);
        labelColor = withOpacity(rgba(scheme.onSurface), 0.38);
    }

    const QFont floatingFont = Fonts::text(floatingLabelSize);
    const QFontMetrics floatingMetrics(floatingFont);
    QPainterPath path;
    path.addRoundedRect(outline, radius, radius);
    if (floating) {
        // Leave a gap in the outline behind the label.
        const qreal gapWidth = floatingMetrics.horizontalAdvance(m_label) + 8;
        painter.save();
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath gap;
        gap.addRect(QRectF(horizontalPadding - 4, 0, gapWidth, floatingLabelSize + 2));
        // The clip is the whole widget minus a 14-px-high gap at the top, so the outline is left
        // out only behind the label.
        painter.setClipPath(clip.subtracted(gap));
        // The stroke is 2 px wide while focused and 1 px otherwise.
        painter.setPen(QPen(outlineColor, focused ? 2 : 1));
        painter.drawPath(path);
        painter.restore();
    } else {
        painter.setPen(QPen(outlineColor, focused ? 2 : 1));
        painter.drawPath(path);
    }

    if (!m_label.isEmpty()) {
        painter.setPen(labelColor);
        if (floating) {
            painter.setFont(floatingFont);
            painter.drawText(QRectF(horizontalPadding, 0, width() - 2 * horizontalPadding, floatingLabelSize + 2),
                             Qt::AlignLeft | Qt::AlignVCenter, m_label);
        } else {
            const QFont restingFont = Fonts::text(16);
            painter.setFont(restingFont);
            // The resting label uses the 16-px font, centred in the outline and elided at the
            // right when wider than the inner width. The floating label is never elided.
            painter.drawText(QRectF(horizontalPadding, outline.top(), width() - 2 * horizontalPadding, outline.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(restingFont).elidedText(m_label, Qt::ElideRight, width() - 2 * horizontalPadding));
        }
    }

    if (!m_helper.isEmpty()) {
        painter.setFont(Fonts::text(12));
        painter.setPen(enabled ? rgba(scheme.onSurfaceVariant) : withOpacity(rgba(scheme.onSurface), 0.38));
        // Helper text starts helperGap below the outline, word-wraps, and gets whatever height
        // remains. sizeHint reserves room for one line only.
        painter.drawText(QRectF(horizontalPadding, outline.bottom() + helperGap, width() - 2 * horizontalPadding,
                                height() - outline.bottom() - helperGap),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_helper);
    }
}

} // namespace velmorin::toolkit
