/*
 * An outlined text field for several lines of text that paints its own rounded outline around a
 * frameless plain-text editor. Each text or layout change recounts the wrapped lines, clamps them
 * to 1..maxLines, and when the count changes updates the size hint, the editor's placement and the
 * outline. The outline's height is the single-line height plus one line height for each extra
 * shown line, and the editor is centred vertically inside it. Focus and enabled changes only
 * repaint the outline.
 */
#include "multi_line_text_field.h"

#include "fonts.h"
#include "theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QtMath>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace velmorin::toolkit {

namespace {

constexpr int horizontalPadding = 16;
// The single-line field is 56 high; one line here gives the same height.
constexpr int singleLineHeight = 56;
constexpr qreal radius = 4;

} // namespace

MultiLineTextField::MultiLineTextField(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QPlainTextEdit(this))
{
    // The height is fixed so that it follows sizeHint(), which grows with the shown lines.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_edit);
    setCursor(Qt::IBeamCursor);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setFont(Fonts::text(16));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setTabChangesFocus(true);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The editor is transparent and borderless, so that the outline painted by this widget is the
    // only frame.
    m_edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; }"));
    // Without a document margin the text starts right at the horizontal padding.
    m_edit->document()->setDocumentMargin(0);
    // Focus changes in the editor must repaint the outline, whose colour and width depend on
    // focus.
    m_edit->installEventFilter(this);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        update();
        emit textChanged(m_edit->toPlainText());
    });
    // Rewrapping after a width change alters the line count without any text change, so the
    // layout's size signal also triggers a recount.
    connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateHeight(); });
    updateHeight();
}

QString MultiLineTextField::text() const
{
    return m_edit->toPlainText();
}

void MultiLineTextField::setText(const QString &text)
{
    m_edit->setPlainText(text);
}

QString MultiLineTextField::hint() const
{
    return m_edit->placeholderText();
}

void MultiLineTextField::setHint(const QString &hint)
{
    m_edit->setPlaceholderText(hint);
}

void MultiLineTextField::setMaxLines(int lines)
{
    // Values below 1 become 1.
    m_maxLines = qMax(1, lines);
    updateHeight();
}

int MultiLineTextField::visibleLines() const
{
    return m_shownLines;
}

void MultiLineTextField::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

int MultiLineTextField::lineHeight() const
{
    // As the editor lays out a line (which may be a pixel more than the font's line spacing).
    QTextLayout probe(QStringLiteral("Xg"), m_edit->font());
    probe.beginLayout();
    const QTextLine line = probe.createLine();
    probe.endLayout();
    return qCeil(line.height());
}

int MultiLineTextField::outlineHeight() const
{
    // Example: with a line height of 24 and 3 shown lines the outline is 56 + 2 * 24 = 104 high.
    return singleLineHeight + (m_shownLines - 1) * lineHeight();
}

QSize MultiLineTextField::sizeHint() const
{
    return {280, outlineHeight()};
}

QSize MultiLineTextField::minimumSizeHint() const
{
    return {80, outlineHeight()};
}

void MultiLineTextField::updateHeight()
{
    // The plain-text layout measures the document in wrapped lines.
    int lines = 0;
    for (QTextBlock block = m_edit->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        // A block with no layout yet, or with zero lines, still counts as one line.
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    const int shown = qBound(1, lines, m_maxLines);
    // Geometry, placement and repaint are only redone when the count changes, so a keystroke that
    // keeps the count costs nothing here.
    if (shown != m_shownLines) {
        m_shownLines = shown;
        updateGeometry();
        placeEdit();
        update();
    }
}

void MultiLineTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The editor is resized first so that its new width rewraps the text before the lines are
    // recounted.
    placeEdit();
    updateHeight();
}

void MultiLineTextField::placeEdit()
{
    // Example: 3 lines of 24 give a text height of 72; in an outline of 104 the top is (104 - 72)
    // / 2 = 16.
    const int textHeight = m_shownLines * lineHeight();
    const int top = (outlineHeight() - textHeight) / 2;
    // A little more than the lines themselves, so that the editor does not scroll by a fraction.
    m_edit->setGeometry(horizontalPadding, top, qMax(0, width() - 2 * horizontalPadding + 8), textHeight + 4);
}

bool MultiLineTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void MultiLineTextField::mousePressEvent(QMouseEvent *event)
{
    // A press on the padding around the editor still focuses the editor.
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void MultiLineTextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void MultiLineTextField::paintEvent(QPaintEvent *)
{
    const auto &scheme = Theme::current().colorScheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    QColor outlineColor = focused ? rgba(scheme.primary) : rgba(scheme.outline);
    if (!isEnabled())
        outlineColor = withOpacity(rgba(scheme.onSurface), 0.12);
    QPainterPath path;
    // The half-pixel offset keeps a 1 px line on whole pixels; the height comes from
    // outlineHeight() rather than the widget's height.
    path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, outlineHeight() - 1), radius, radius);
    painter.setPen(QPen(outlineColor, focused ? 2 : 1));
    painter.drawPath(path);
}

} // namespace velmorin::toolkit
