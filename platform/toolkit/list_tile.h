#pragma once

#include "tap_target.h"

#include <QPointer>

class QHBoxLayout;
class QLabel;

namespace velmorin::toolkit {

// A Material list row: an optional leading widget (typically an Icon), a title (16 px) with an optional
// subtitle (14 px, onSurfaceVariant) under it, and an optional trailing widget at the end. At least 56
// high, 72 with a subtitle; 16 of horizontal padding. Tappable when setTappable(true) is called or a
// handler is connected to clicked() through onTap().
class VELMORIN_TOOLKIT_EXPORT ListTile : public TapTarget
{
    Q_OBJECT
public:
    explicit ListTile(const QString &title = {}, const QString &subtitle = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

    // The tile owns what is set; null removes the slot's widget.
    void setLeading(QWidget *widget);
    QWidget *leading() const { return m_leading; }
    // A Material icon as the leading widget (24 px; invalid colour: onSurfaceVariant).
    void setLeadingIcon(const QString &iconName, const QColor &color = {});
    void setTrailing(QWidget *widget);
    QWidget *trailing() const { return m_trailing; }

    // Makes the tile tappable and runs handler on every tap.
    template<typename Handler>
    void onTap(Handler &&handler)
    {
        setTappable(true);
        connect(this, &ListTile::clicked, this, std::forward<Handler>(handler));
    }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QHBoxLayout *m_row;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
};

} // namespace velmorin::toolkit
