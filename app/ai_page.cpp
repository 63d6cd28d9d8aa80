#include "app/ai_page.h"

#include "app/ai_service.h"
#include "app/auth_service.h"
#include "app/login_page.h"
#include "platform/engine/binding.h"
#include "platform/toolkit/dropdown.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/multi_line_text_field.h"
#include "platform/toolkit/segmented_button.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/top_bar.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <qcoro/qcorofuture.h>

#include <exception>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// The answer box's corner radius, also the margin that keeps the text clear of the corners.
constexpr int answerCornerRadius = 12;
// The answer view's margin around its text (inside the view, so a wrapped line never reaches its
// edge).
constexpr int textMargin = 4;
// How much of an answer goes into the view per turn of the event loop (UTF-16 code units).
constexpr qsizetype replyPieceLength = 32 * 1024;
// An answer from this length on leaves enough freed memory behind to hand back to the system.
constexpr qsizetype longAnswerLength = 1024 * 1024;

// The answer's read-only view. A line longer than longestBlock goes into the document as several
// blocks, so that a line without a break (a long link, a hash) is laid out a part at a time instead of
// all at once whenever it changes or shows; what is copied from a selection joins those parts again.
class AnswerView : public QPlainTextEdit
{
public:
    static constexpr qsizetype longestBlock = 1024;

    // Appends text (a piece of the answer) at the end.
    void append(QStringView text)
    {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        qsizetype runStart = 0; // the lines not yet inserted, each short enough
        qsizetype at = 0;
        while (at < text.size()) {
            qsizetype lineEnd = text.indexOf(u'\n', at);
            const bool broken = lineEnd >= 0;
            if (!broken)
                lineEnd = text.size();
            if (m_blockLength + (lineEnd - at) <= longestBlock) {
                m_blockLength = broken ? 0 : m_blockLength + (lineEnd - at);
                at = broken ? lineEnd + 1 : lineEnd;
                continue;
            }
            // A long line: what came before it, then the line a block at a time.
            cursor.insertText(text.sliced(runStart, at - runStart).toString());
            while (at < lineEnd) {
                if (m_blockLength >= longestBlock) {
                    cursor.insertBlock();
                    m_softBreaks.append(cursor.position());
                    m_blockLength = 0;
                }
                qsizetype length = std::min(longestBlock - m_blockLength, lineEnd - at);
                if (at + length < lineEnd && length > 1 && text.at(at + length - 1).isHighSurrogate())
                    --length; // never between the two halves of a character
                cursor.insertText(text.sliced(at, length).toString());
                at += length;
                m_blockLength += length;
            }
            if (broken) {
                cursor.insertText(u"\n"_s);
                m_blockLength = 0;
                ++at;
            }
            runStart = at;
        }
        cursor.insertText(text.sliced(runStart).toString());
    }

    void clearAnswer()
    {
        clear();
        m_softBreaks.clear();
        m_blockLength = 0;
    }

protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor selection = textCursor();
        auto *data = new QMimeData;
        if (!selection.hasSelection())
            return data;
        const int start = selection.selectionStart();
        const int end = selection.selectionEnd();
        QString text;
        for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
             block = block.next()) {
            const int from = std::max(start, block.position()) - block.position();
            const int to = std::min(end, block.position() + block.length() - 1) - block.position();
            if (block.position() > start && !std::binary_search(m_softBreaks.begin(), m_softBreaks.end(), block.position()))
                text += u'\n';
            if (to > from)
                text += block.text().mid(from, to - from);
        }
        data->setText(text);
        return data;
    }

private:
    // Where each block that continues the line before it starts (document positions, ascending).
    QList<int> m_softBreaks;
    // The length of the last block so far.
    qsizetype m_blockLength = 0;
};

QString hintFor(AiPage::AiMode mode)
{
    switch (mode) {
    case AiPage::AiMode::chat:
        return u"Pergunte qualquer coisa..."_s;
    case AiPage::AiMode::summary:
        return u"Cole o texto para resumir..."_s;
    case AiPage::AiMode::translate:
        return u"Cole o texto para traduzir..."_s;
    }
    return {};
}

} // namespace

const QStringList &AiPage::targetLanguages()
{
    static const QStringList languages{u"inglês"_s,   u"espanhol"_s, u"francês"_s,
                                       u"alemão"_s,   u"italiano"_s, u"português"_s};
    return languages;
}

QString AiPage::requestWord(AiMode mode)
{
    switch (mode) {
    case AiMode::chat:
        return u"chat"_s;
    case AiMode::summary:
        return u"summary"_s;
    case AiMode::translate:
        return u"translate"_s;
    }
    return {};
}

AiPage::AiPage(QWidget *parent)
    : toolkit::Page(parent)
    , m_target(targetLanguages().first())
{
    setObjectName(u"AiPage"_s);
    setTopBar(new toolkit::TopBar(u"Assistente IA"_s));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_modeSelector = new toolkit::SegmentedButton;
    m_modeSelector->setObjectName(u"modeSelector"_s);
    m_modeSelector->addSegment(u"Chat"_s, {}, QVariant(static_cast<int>(AiMode::chat)));
    m_modeSelector->addSegment(u"Resumir"_s, {}, QVariant(static_cast<int>(AiMode::summary)));
    m_modeSelector->addSegment(u"Traduzir"_s, {}, QVariant(static_cast<int>(AiMode::translate)));
    connect(m_modeSelector, &toolkit::SegmentedButton::selectionChanged, this,
            [this](int, const QVariant &value) { setMode(static_cast<AiMode>(value.toInt())); });
    column->addWidget(m_modeSelector);

    m_translateRow = new QWidget;
    m_translateRow->setObjectName(u"translateRow"_s);
    auto *row = new QHBoxLayout(m_translateRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(u"Traduzir para: "_s));
    m_targetList = new toolkit::Dropdown;
    m_targetList->setObjectName(u"targetList"_s);
    for (const QString &language : targetLanguages())
        m_targetList->addEntry(language, language);
    connect(m_targetList, &toolkit::Dropdown::valueChanged, this, [this](const QVariant &value) {
        m_target = value.isValid() && !value.isNull() ? value.toString() : targetLanguages().first();
        rebuild();
    });
    row->addWidget(m_targetList);
    row->addStretch(1);
    column->addWidget(m_translateRow);

    m_input = new toolkit::MultiLineTextField;
    m_input->setObjectName(u"inputField"_s);
    m_input->setMaxLines(5);
    column->addWidget(m_input);

    m_sendButton = new toolkit::ElevatedButton(u"Enviar"_s, u"send"_s);
    m_sendButton->setObjectName(u"sendButton"_s);
    m_sendButton->setBusyKeepsLabel(true);
    connect(m_sendButton, &QAbstractButton::clicked, this, [this] { engine::Binding::detach(send(), "ask the AI assistant"); });
    column->addWidget(m_sendButton);

    // The answer: a tinted, rounded box that fills the rest of the screen. The text scrolls
    // vertically inside a margin that keeps it clear of the rounded corners, a line without a break
    // wraps at any character, and "Copiar" stays under it, always in reach.
    auto *answerFrame = new QFrame;
    m_answerBox = answerFrame;
    m_answerBox->setObjectName(u"answerBox"_s);
    const auto &scheme = toolkit::Theme::current().colorScheme;
    answerFrame->setStyleSheet(u"QFrame#answerBox { background: %1; border-radius: %2px; }"_s.arg(
        toolkit::rgba(scheme.primaryContainer).name(QColor::HexArgb)).arg(answerCornerRadius));
    auto *boxLayout = new QVBoxLayout(m_answerBox);
    // With the view's own document margin the text keeps the corner radius clear on every side.
    const int viewMargin = answerCornerRadius - textMargin;
    boxLayout->setContentsMargins(viewMargin, viewMargin, viewMargin, answerCornerRadius / 2);
    boxLayout->setSpacing(4);
    m_replyView = new AnswerView;
    m_replyView->setObjectName(u"replyText"_s);
    m_replyView->setReadOnly(true);
    m_replyView->setUndoRedoEnabled(false);
    m_replyView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_replyView->setFrameShape(QFrame::NoFrame);
    m_replyView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_replyView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_replyView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_replyView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_replyView->setStyleSheet(u"QPlainTextEdit#replyText { background: transparent; }"_s);
    m_replyView->viewport()->setAutoFillBackground(false);
    m_replyView->document()->setDocumentMargin(textMargin);
    boxLayout->addWidget(m_replyView, 1);
    m_copyButton = new toolkit::TextButton(u"Copiar"_s, u"content_copy"_s);
    m_copyButton->setObjectName(u"copyButton"_s);
    connect(m_copyButton, &QAbstractButton::clicked, this, [this] { copyReply(); });
    boxLayout->addWidget(m_copyButton, 0, Qt::AlignRight);
    column->addWidget(m_answerBox, 1);

    // A long answer goes into the view a piece per turn of the event loop, so the window keeps
    // answering while it fills.
    m_replyFeeder = new QTimer(this);
    m_replyFeeder->setInterval(0);
    connect(m_replyFeeder, &QTimer::timeout, this, [this] { feedReply(); });

    m_filler = new QWidget;
    column->addWidget(m_filler, 1);

    setBody(body);
    rebuild();
}

void AiPage::setMode(AiMode mode)
{
    m_mode = mode;
    rebuild();
}

void AiPage::rebuild()
{
    m_modeSelector->setSelectedValue(QVariant(static_cast<int>(m_mode)));
    m_translateRow->setVisible(m_mode == AiMode::translate);
    m_targetList->setCurrentValue(m_target);
    m_input->setHint(hintFor(m_mode));
    m_sendButton->setText(m_busy ? u"Processando..."_s : u"Enviar"_s);
    m_sendButton->setIconName(m_busy ? QString() : u"send"_s);
    m_sendButton->setBusy(m_busy);
    m_sendButton->setEnabled(!m_busy);
    showReply();
    m_answerBox->setVisible(!m_reply.isEmpty());
    m_filler->setVisible(m_reply.isEmpty());
}

void AiPage::showReply()
{
    // The view holds the answer shown; the same text (its data shared) is not put in again.
    if (m_shownReply.constData() == m_reply.constData() && m_shownReply.size() == m_reply.size())
        return;
    m_replyFeeder->stop();
    const bool longAnswerGone = m_shownReply.size() >= longAnswerLength;
    m_shownReply = m_reply;
    m_fedLength = 0;
    // Clearing frees the previous answer's layout at once; the view keeps no undo history.
    static_cast<AnswerView *>(m_replyView)->clearAnswer();
#ifdef __GLIBC__
    // The C library keeps what a long answer's text and layout freed for later use; give it back to
    // the system, so that the program's memory returns to what it was.
    if (longAnswerGone)
        malloc_trim(0);
#else
    Q_UNUSED(longAnswerGone);
#endif
    if (!m_shownReply.isEmpty()) {
        feedReply();
        if (m_fedLength < m_shownReply.size())
            m_replyFeeder->start();
    }
}

void AiPage::feedReply()
{
    qsizetype end = std::min(m_shownReply.size(), m_fedLength + replyPieceLength);
    if (end < m_shownReply.size()) {
        // End the piece after a line break where there is one near, and never inside a character
        // written as two code units.
        const qsizetype searchFrom = m_fedLength + replyPieceLength / 2;
        const qsizetype lineEnd = QStringView(m_shownReply).sliced(searchFrom, end - searchFrom).lastIndexOf(u'\n');
        if (lineEnd >= 0)
            end = searchFrom + lineEnd + 1;
        else if (m_shownReply.at(end - 1).isHighSurrogate())
            --end;
    }
    static_cast<AnswerView *>(m_replyView)->append(QStringView(m_shownReply).sliced(m_fedLength, end - m_fedLength));
    m_fedLength = end;
    if (m_fedLength >= m_shownReply.size()) {
        m_replyFeeder->stop();
        m_replyView->moveCursor(QTextCursor::Start);
    }
}

toolkit::Page *AiPage::signInPage() const
{
    return new LoginPage;
}

void AiPage::copyReply()
{
    QGuiApplication::clipboard()->setText(m_reply);
    toolkit::showSnackBar(this, u"Copiado"_s);
}

QCoro::Task<> AiPage::send()
{
    QPointer<AiPage> self(this);
    if (!AuthService::currentUser()) {
        // The user presses "Enviar" again after signing in; nothing is sent now.
        QFuture<QVariant> closed = push(signInPage());
        co_await closed;
        co_return;
    }
    const QString text = m_input->text().trimmed();
    if (text.isEmpty()) {
        toolkit::showSnackBar(this, u"Digite um texto primeiro"_s);
        co_return;
    }
    m_busy = true;
    m_reply.clear();
    rebuild();

    // Read now: changing the mode or the target during the request does not touch it.
    const AiMode mode = m_mode;
    const std::optional<QString> target = mode == AiMode::translate ? std::optional<QString>(m_target) : std::nullopt;

    bool failed = false;
    QString failure;
    try {
        auto asking = AiService::assist(requestWord(mode), target, text);
        const QString answer = co_await std::move(asking);
        if (!self || !self->isStillShown())
            co_return;
        self->m_reply = answer;
    } catch (const FunctionsException &error) {
        failed = true;
        failure = error.message().value_or(u"Erro na IA"_s);
    } catch (const std::exception &error) {
        failed = true;
        failure = u"Erro: "_s + QString::fromUtf8(error.what());
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failed)
        toolkit::showSnackBar(self, failure);
    self->m_busy = false;
    self->rebuild();
}

} // namespace velmorin::app
