#pragma once

#include "toolkit_export.h"

#include <QWidget>

class QLineEdit;

namespace velmorin::toolkit {

// A Material outlined text field: a 56-high rounded outline (2 px in primary while focused) with a
// label that sits inside while the field is empty and unfocused and moves onto the outline otherwise;
// the hint shows in the empty field while the label is up. Optional helper text under the outline.
// Accepts any text: the keyboard type is only a hint for input methods, not a filter.
class VELMORIN_TOOLKIT_EXPORT TextField : public QWidget
{
    Q_OBJECT
public:
    enum class KeyboardType { Text, Number, Email, Url, Phone };
    Q_ENUM(KeyboardType)

    explicit TextField(const QString &label = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    QString helperText() const { return m_helper; }
    void setHelperText(const QString &text);

    bool isPassword() const;
    // Hides what is typed: each character shows as "•".
    void setPassword(bool password);
    KeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(KeyboardType type);
    void setReadOnly(bool readOnly);

    QLineEdit *lineEdit() const { return m_edit; }
    // True while the label sits on the outline.
    bool isLabelFloating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString &text);
    // Enter pressed in the field.
    void submitted(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updatePlaceholder();
    void placeEdit();
    int outlineHeight() const { return 56; }

    QLineEdit *m_edit;
    QString m_label;
    QString m_hint;
    QString m_helper;
    KeyboardType m_keyboard = KeyboardType::Text;
};

} // namespace velmorin::toolkit
