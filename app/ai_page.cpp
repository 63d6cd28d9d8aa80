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
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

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

    // The answer: a tinted, rounded box that fills the rest of the screen, its content scrolling.
    auto *answerFrame = new QFrame;
    m_answerBox = answerFrame;
    m_answerBox->setObjectName(u"answerBox"_s);
    const auto &scheme = toolkit::Theme::current().colorScheme;
    answerFrame->setStyleSheet(u"QFrame#answerBox { background: %1; border-radius: 12px; }"_s.arg(
        toolkit::rgba(scheme.primaryContainer).name(QColor::HexArgb)));
    auto *boxLayout = new QVBoxLayout(m_answerBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"answerScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *content = new QWidget;
    content->setObjectName(u"answerContent"_s);
    content->setAutoFillBackground(false);
    content->setStyleSheet(u"QWidget#answerContent { background: transparent; }"_s);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(12, 12, 12, 12);
    contentLayout->setSpacing(8);
    m_replyLabel = new QLabel;
    m_replyLabel->setObjectName(u"replyText"_s);
    m_replyLabel->setTextFormat(Qt::PlainText);
    m_replyLabel->setWordWrap(true);
    m_replyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_replyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    contentLayout->addWidget(m_replyLabel);
    m_copyButton = new toolkit::TextButton(u"Copiar"_s, u"content_copy"_s);
    m_copyButton->setObjectName(u"copyButton"_s);
    connect(m_copyButton, &QAbstractButton::clicked, this, [this] { copyReply(); });
    contentLayout->addWidget(m_copyButton, 0, Qt::AlignRight);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    boxLayout->addWidget(scroll);
    column->addWidget(m_answerBox, 1);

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
    m_replyLabel->setText(m_reply);
    m_answerBox->setVisible(!m_reply.isEmpty());
    m_filler->setVisible(m_reply.isEmpty());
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
