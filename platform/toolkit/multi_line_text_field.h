#pragma once

#include "toolkit_export.h"

#include <QWidget>

class QPlainTextEdit;

namespace velmorin::toolkit {

// A Material outlined text field for text of several lines: the rounded outline of TextField (2 px in
// primary while focused) around a plain-text editor that grows with its text from one line up to
// maxLines() visible lines and scrolls beyond. The hint shows while the field is empty. The Enter key
// inserts a line break; the field has no submit action. Text wraps at the field's width.
class VELMORIN_TOOLKIT_EXPORT MultiLineTextField : public QWidget
{
    Q_OBJECT
public:
    explicit MultiLineTextField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QString hint() const;
    void setHint(const QString &hint);

    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    // The lines the field shows at its current width: its text's wrapped lines, from 1 to maxLines().
    int visibleLines() const;

    void setReadOnly(bool readOnly);
    // The height of one line of text in the editor.
    int lineHeight() const;

    QPlainTextEdit *textEdit() const { return m_edit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int outlineHeight() const;
    void placeEdit();
    void updateHeight();

    QPlainTextEdit *m_edit;
    int m_maxLines = 5;
    int m_shownLines = 1;
};

} // namespace velmorin::toolkit
