#pragma once

#include "toolkit_export.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <QColor>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmorin::toolkit {

class Button;
class OverlayLayer;

// A Material modal dialog shown inside the window, over a scrim that blocks the page beneath: a title,
// a text or any content, and actions at the bottom end, in the order they are added (put the
// cancelling action first). It is never run with exec(): run() opens it and returns a future that
// resolves when it closes. Dismissing it (a tap on the scrim, Escape, the window going away) resolves
// with -1. The dialog deletes itself after closing.
class VELMORIN_TOOLKIT_EXPORT Dialog : public QDialog
{
    Q_OBJECT
public:
    enum class ActionStyle { Text, Filled };
    Q_ENUM(ActionStyle)

    // A dialog over the window (or App) that holds context.
    explicit Dialog(QWidget *context);
    ~Dialog() override;

    void setTitle(const QString &title);
    QString title() const;
    void setText(const QString &text);
    QString text() const;
    // Content under the title in place of the text; the dialog owns it.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Adds an action button; returns its index. A filled action may have its own background colour.
    int addAction(const QString &label, ActionStyle style = ActionStyle::Text, const QColor &background = {});
    Button *actionButton(int index) const;
    int actionCount() const { return static_cast<int>(m_actions.size()); }

    // Opens the dialog (open(), not exec()); resolves with the index of the pressed action, or -1 when
    // the dialog was dismissed. Call once.
    QFuture<int> run();
    // Closes the dialog as a dismissal (-1).
    void dismiss();
    // The actions' result so far: -1 until an action is pressed.
    int chosenAction() const { return m_chosen; }

    // The dialogs open in the window of context, the newest last (for tests and nested dialogs).
    static QList<Dialog *> openDialogs(const QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finishWith(int result);
    void keepFocusInside(QWidget *old, QWidget *now);

    QPointer<OverlayLayer> m_scrim;
    QVBoxLayout *m_layout;
    QLabel *m_title;
    QLabel *m_text;
    QPointer<QWidget> m_content;
    QHBoxLayout *m_actionsRow;
    std::vector<Button *> m_actions;
    int m_chosen = -1;
    bool m_running = false;
    struct Completion;
    std::unique_ptr<Completion> m_completion;
};

// One action of a dialog made by showDialog: its label, the value it closes the dialog with (nullopt:
// no value), its look, and whether it is the cancelling action, whose value a dismissal also gives.
template<typename T>
struct DialogAction
{
    QString label;
    std::optional<T> value;
    Dialog::ActionStyle style = Dialog::ActionStyle::Text;
    QColor background = {};
    bool cancels = false;
};

// Shows a dialog with a title, a text (or content, which it takes) and actions, and resolves with the
// value of the pressed action. Dismissing it counts as the cancelling action. List the cancelling
// action first.
template<typename T>
QCoro::Task<std::optional<T>> showDialog(QWidget *context, QString title, QString text,
                                         std::vector<DialogAction<T>> actions, QWidget *content = nullptr)
{
    auto *dialog = new Dialog(context);
    dialog->setTitle(title);
    if (content)
        dialog->setContent(content);
    else
        dialog->setText(text);
    for (const DialogAction<T> &action : actions)
        dialog->addAction(action.label, action.style, action.background);
    QFuture<int> closed = dialog->run();
    const int index = co_await closed;
    if (index >= 0 && index < static_cast<int>(actions.size()))
        co_return actions[static_cast<std::size_t>(index)].value;
    for (const DialogAction<T> &action : actions) {
        if (action.cancels)
            co_return action.value;
    }
    co_return std::nullopt;
}

// The two-action confirmation: cancelLabel (a text button) closes it with false, confirmLabel (filled,
// optionally on its own background colour) with true; dismissing it gives false.
struct ConfirmDialogOptions
{
    QString title;
    QString text;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Cancelar");
    QColor confirmBackground = {};
};
VELMORIN_TOOLKIT_EXPORT QCoro::Task<bool> showConfirmDialog(QWidget *context, ConfirmDialogOptions options);

// A message with one closing action (e.g. "Entendi"); resolves when it closes in any way.
VELMORIN_TOOLKIT_EXPORT QCoro::Task<> showMessageDialog(QWidget *context, QString title, QString text,
                                                        QString closeLabel);

// One single-line outlined text field labelled fieldLabel, with "cancel" first and "confirm" second:
// confirm gives the field's text as typed (not trimmed); cancel or a dismissal gives nullopt.
struct TextInputDialogOptions
{
    QString title;
    QString fieldLabel;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Cancelar");
    QString initialText = {};
};
VELMORIN_TOOLKIT_EXPORT QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget *context,
                                                                                TextInputDialogOptions options);

} // namespace velmorin::toolkit
