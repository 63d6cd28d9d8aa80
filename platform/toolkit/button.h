#pragma once

#include "toolkit_export.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>

namespace velmorin::toolkit {

class CircularProgress;

// A Material 3 common button: a 40-high pill with a label and an optional leading icon. The variants
// differ in their colours (elevated: a raised light surface with primary content; filled: primary with
// onPrimary content; text: no container). A disabled button takes the disabled look (onSurface at 12 %
// and 38 %). While busy, an inline 20 × 20 circular progress indicator (stroke width 2) takes the place
// of icon and label (or, with setBusyKeepsLabel(true), an indicator of the icon's size takes the icon's
// place beside the label); busy does not disable the button, so a screen sets both.
class VELMORIN_TOOLKIT_EXPORT Button : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Variant { Elevated, Filled, Tonal, Outlined, Text };
    Q_ENUM(Variant)

    Button(Variant variant, const QString &text, const QString &iconName = {}, QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }

    const QString &iconName() const { return m_iconName; }
    void setIconName(const QString &iconName);
    int glyphSize() const { return m_glyphSize; }
    void setGlyphSize(int size);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // While busy, keep the label and put a glyphSize() × glyphSize() indicator where the icon goes.
    bool busyKeepsLabel() const { return m_busyKeepsLabel; }
    void setBusyKeepsLabel(bool keep);
    // The indicator shown while busy (always there, hidden when not busy).
    CircularProgress *progressIndicator() const { return m_progress; }

    // Overrides of the variant's colours; invalid: the variant's own.
    void setForegroundColor(const QColor &color);
    QColor foregroundColor() const;
    bool hasForegroundOverride() const { return m_foreground.isValid(); }
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const;
    // Label weight (QFont::Weight numbers); 500 by default.
    void setFontWeight(int weight);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont labelFont() const;
    QPainterPath shape() const;
    void placeProgress();
    // Whether an icon (or the indicator in its place) stands before the label.
    bool hasLeadingGlyph() const;

    Variant m_variant;
    QString m_iconName;
    int m_glyphSize = 18;
    bool m_busy = false;
    bool m_busyKeepsLabel = false;
    QColor m_foreground;
    QColor m_background;
    int m_weight = 500;
    CircularProgress *m_progress;
};

} // namespace velmorin::toolkit
