#pragma once

#include "toolkit_export.h"

#include <QWidget>

class QLabel;

namespace velmorin::toolkit {

// The look of one snack bar: a short message in inverseOnSurface on an inverseSurface rounded box,
// both from the theme in force when it is shown.
// SnackBarHost shows them; screens call showSnackBar().
class VELMORIN_TOOLKIT_EXPORT SnackBar : public QWidget
{
    Q_OBJECT
public:
    explicit SnackBar(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The text colour of the theme in force now (a snack bar is made before the App's own theme).
    void applyTheme();

    QLabel *m_label;
};

} // namespace velmorin::toolkit
