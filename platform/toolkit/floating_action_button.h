#pragma once

#include "toolkit_export.h"

#include <QAbstractButton>

namespace velmorin::toolkit {

// A Material floating action button: a 56 × 56 rounded square in the scheme's primary container
// colour with one icon (24) in onPrimaryContainer. A page places it at the bottom right of its body
// (Page::setFloatingActionButton).
class VELMORIN_TOOLKIT_EXPORT FloatingActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int side = 56;

    explicit FloatingActionButton(const QString &iconName, const QString &tooltip = {}, QWidget *parent = nullptr);

    const QString &iconName() const { return m_iconName; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
};

} // namespace velmorin::toolkit
