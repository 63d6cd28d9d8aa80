#pragma once

#include "toolkit_export.h"

#include <QComboBox>
#include <QVariant>

namespace velmorin::toolkit {

// A drop-down list of entries, each a text with a value, drawn as a Material outlined box (48 high)
// with the current entry and a drop-down arrow; the list opens under it.
class VELMORIN_TOOLKIT_EXPORT Dropdown : public QComboBox
{
    Q_OBJECT
public:
    explicit Dropdown(QWidget *parent = nullptr);

    void addEntry(const QString &text, const QVariant &value);
    // The current entry's value; an invalid QVariant when there is none.
    QVariant currentValue() const;
    // Selects the first entry with that value; false (and no change) when there is none.
    bool setCurrentValue(const QVariant &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user or the program chose an entry.
    void valueChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmorin::toolkit
