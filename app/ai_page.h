#pragma once

#include "platform/toolkit/page.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QPlainTextEdit;
class QTimer;

namespace velmorin::toolkit {
class Dropdown;
class ElevatedButton;
class MultiLineTextField;
class SegmentedButton;
class TextButton;
} // namespace velmorin::toolkit

namespace velmorin::app {

// The AI assistant: a signed-in user sends a text to the callable function "aiAssist" in one of three
// modes (chat, summary, translate) and reads the one answer. A signed-out user who presses "Enviar" is
// taken to the sign-in screen instead; nothing is sent then. Nothing is kept beyond the screen.
class AiPage : public toolkit::Page
{
    Q_OBJECT
public:
    enum class AiMode { chat, summary, translate };
    Q_ENUM(AiMode)

    explicit AiPage(QWidget *parent = nullptr);

    void rebuild() override;

    // The target languages of the translate row, in their order; the first is the default.
    static const QStringList &targetLanguages();
    // The word that names the mode in a request: "chat", "summary", "translate".
    static QString requestWord(AiMode mode);

    AiMode mode() const { return m_mode; }
    void setMode(AiMode mode);
    const QString &target() const { return m_target; }
    bool isBusy() const { return m_busy; }
    const QString &reply() const { return m_reply; }

private:
    // The send button's action (see the class comment); failures end in a snack bar.
    QCoro::Task<> send();
    void copyReply();
    // Puts the reply into the answer view when it is not the one shown, the first piece at once.
    void showReply();
    void feedReply();
    // The page that signs a user in, pushed by send() when nobody is signed in.
    toolkit::Page *signInPage() const;

    AiMode m_mode = AiMode::chat;
    QString m_target;
    bool m_busy = false;
    QString m_reply;

    toolkit::SegmentedButton *m_modeSelector;
    QWidget *m_translateRow;
    toolkit::Dropdown *m_targetList;
    // The input's editable text; the field is the screen's own child and lives as long as it.
    toolkit::MultiLineTextField *m_input;
    toolkit::ElevatedButton *m_sendButton;
    QWidget *m_answerBox;
    // Read-only, selectable; the answer it shows and how much of it is in so far.
    QPlainTextEdit *m_replyView;
    QString m_shownReply;
    qsizetype m_fedLength = 0;
    QTimer *m_replyFeeder;
    toolkit::TextButton *m_copyButton;
    QWidget *m_filler;
};

} // namespace velmorin::app
