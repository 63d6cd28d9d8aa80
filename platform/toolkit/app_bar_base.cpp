/*
 * Implements a top bar widget made of an optional back button, a title slot holding either a
 * built-in label or a caller's widget, and a row of action widgets. Its foreground colour comes
 * from the current theme. Whenever a paint, palette change or parent change finds that colour
 * changed, it is pushed to the title, the back button and the actions that adopted it.
 * updateLeading ties the back button to the enclosing Page's position in its Navigator. It
 * connects to that navigator's stackChanged and the page's stillShownChanged, so the button
 * follows navigation.
 */
#include "app_bar_base.h"

#include "button.h"
#include "fonts.h"
#include "icon_button.h"
#include "navigator.h"
#include "page.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velmorin::toolkit {

namespace {

Page *enclosingPage(const QWidget *widget)
{
    // The search starts at the parent and returns the nearest Page ancestor.
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<Page *>(w))
            return page;
    }
    return nullptr;
}

} // namespace

AppBarBase::AppBarBase(QWidget *parent) : QWidget(parent)
{
    build();
}

AppBarBase::AppBarBase(const QString &title, QWidget *parent) : QWidget(parent)
{
    build();
    setTitle(title);
}

void AppBarBase::build()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(preferredHeight);
    // Style sheets do not paint the bar's background; paintBackground draws it from paintEvent
    // instead.
    setAttribute(Qt::WA_StyledBackground, false);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 4, 0);
    m_layout->setSpacing(0);

    m_backButton = new IconButton(QStringLiteral("arrow_back"), tr("Voltar"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->hide();
    connect(m_backButton, &QAbstractButton::clicked, this, &AppBarBase::goBack);
    m_layout->addWidget(m_backButton);
    // This spacing is item 1 of m_layout, and updateLeading resizes it by that index, so the
    // additions must stay in this order: back button, spacing, title slot, actions.
    m_layout->addSpacing(12);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("appBarTitle"));
    m_titleLabel->setFont(Fonts::text(22));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setMinimumWidth(0);
    // Ignored lets a long title shrink instead of widening the bar.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_titleWidget = m_titleLabel;
    m_titleSlot = new QHBoxLayout;
    m_titleSlot->setContentsMargins(0, 0, 0, 0);
    m_titleSlot->setSpacing(0);
    m_layout->addLayout(m_titleSlot, 1);
    placeTitle();

    m_actionsLayout = new QHBoxLayout;
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(0);
    m_layout->addLayout(m_actionsLayout);

    // On this first run m_appliedForeground is still invalid, so the colour is applied without
    // calling the foregroundChanged hook.
    applyForeground();
    updateLeading();
}

void AppBarBase::setTitle(const QString &title)
{
    // A custom title widget is dropped first, so setting text always brings back the built-in
    // label.
    if (m_titleWidget != m_titleLabel)
        setTitleWidget(nullptr);
    m_titleLabel->setText(title);
}

QString AppBarBase::title() const
{
    // With a custom title widget there is no text, so the result is empty.
    return m_titleWidget == m_titleLabel ? m_titleLabel->text() : QString();
}

void AppBarBase::setTitleWidget(QWidget *widget)
{
    // The built-in label is never deleted; only a previous custom widget is hidden and scheduled
    // for deletion.
    if (m_titleWidget && m_titleWidget != m_titleLabel) {
        m_titleWidget->hide();
        m_titleWidget->deleteLater();
    }
    // A null widget restores the label.
    m_titleWidget = widget ? widget : m_titleLabel;
    if (widget) {
        m_titleLabel->clear();
        widget->setParent(this);
    }
    placeTitle();
}

void AppBarBase::placeTitle()
{
    // Only the layout items are deleted; the widgets they held stay alive and are re-added below.
    while (QLayoutItem *item = m_titleSlot->takeAt(0))
        delete item;
    const bool center = Theme::current().appBar.centerTitle;
    m_titleLabel->setVisible(m_titleWidget == m_titleLabel);
    m_titleLabel->setAlignment(Qt::AlignVCenter | (center ? Qt::AlignHCenter : Qt::AlignLeft));
    if (m_titleWidget == m_titleLabel) {
        m_titleSlot->addWidget(m_titleLabel, 1);
        return;
    }
    // A title row is only as wide as its content.
    if (center)
        m_titleSlot->addStretch(1);
    // A centred theme put a stretch before it, so the trailing stretch centres it; otherwise the
    // trailing stretch alone keeps it at the left.
    m_titleSlot->addWidget(m_titleWidget, 0, Qt::AlignVCenter);
    m_titleSlot->addStretch(1);
    m_titleWidget->show();
}

void AppBarBase::addAction(QWidget *action)
{
    if (!action)
        return;
    // Icons and action texts take the bar's foreground unless they have a colour of their own.
    if (auto *iconButton = qobject_cast<IconButton *>(action); iconButton && !iconButton->color().isValid()) {
        iconButton->setColor(foregroundColor());
        m_foregroundActions.append(action);
    } else if (auto *button = qobject_cast<Button *>(action); button && !button->hasForegroundOverride()) {
        button->setForegroundColor(foregroundColor());
        m_foregroundActions.append(action);
    }
    // Actions with their own colour are only reparented; the others joined m_foregroundActions
    // above, which applyForeground recolours on every later change.
    action->setParent(this);
    m_actionsLayout->addWidget(action, 0, Qt::AlignVCenter);
    m_actions.append(action);
    action->show();
}

void AppBarBase::setActions(const QList<QWidget *> &actions)
{
    // Entries already destroyed are null in their QPointer and are skipped.
    for (const QPointer<QWidget> &old : std::as_const(m_actions)) {
        if (old) {
            m_actionsLayout->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    m_actions.clear();
    // Both lists are cleared before the new actions are added, so a removed action no longer
    // receives foreground updates.
    m_foregroundActions.clear();
    for (QWidget *action : actions)
        addAction(action);
}

QList<QWidget *> AppBarBase::actions() const
{
    QList<QWidget *> list;
    // Destroyed actions are left out of the returned list.
    for (const QPointer<QWidget> &action : m_actions) {
        if (action)
            list.append(action);
    }
    return list;
}

QColor AppBarBase::foregroundColor() const
{
    return Theme::current().appBarForeground();
}

void AppBarBase::setAutomaticallyImplyLeading(bool imply)
{
    m_implyLeading = imply;
    updateLeading();
}

bool AppBarBase::isBackButtonShown() const
{
    return !m_backButton->isHidden();
}

QSize AppBarBase::sizeHint() const
{
    return {QWidget::sizeHint().width(), preferredHeight};
}

QSize AppBarBase::minimumSizeHint() const
{
    return {0, preferredHeight};
}

void AppBarBase::paintBackground(QPainter &painter, const QRect &rect)
{
    const Theme &theme = Theme::current();
    painter.fillRect(rect, theme.appBarBackground());
    if (theme.appBar.elevation > 0) {
        // The shadow is a bottom strip at least 1 px high: elevation 0.4 rounds to 0 and becomes 1
        // px, elevation 3 fills the last 3 rows.
        const int shadow = qMax(1, qRound(theme.appBar.elevation));
        painter.fillRect(QRect(rect.left(), rect.bottom() - shadow + 1, rect.width(), shadow),
                         withOpacity(rgba(theme.colorScheme.shadow), 0.15));
    }
}

// Empty hook for subclasses; applyForeground calls it only after the first colour has been
// applied.
void AppBarBase::foregroundChanged(const QColor &)
{
}

void AppBarBase::paintEvent(QPaintEvent *)
{
    // The theme may have changed since the bar was built or last painted; the children paint after.
    applyForeground();
    QPainter painter(this);
    paintBackground(painter, rect());
}

void AppBarBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateLeading();
}

void AppBarBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A parent change can move the bar under a different Page, so the back button is recomputed
    // too.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyForeground();
    if (event->type() == QEvent::ParentChange)
        updateLeading();
}

void AppBarBase::applyForeground()
{
    const QColor foreground = foregroundColor();
    // An unchanged colour returns early, so painting does not reset the title's style sheet each
    // time.
    if (foreground == m_appliedForeground)
        return;
    const bool built = m_appliedForeground.isValid();
    m_appliedForeground = foreground;
    m_titleLabel->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(foreground.name(QColor::HexArgb)));
    m_backButton->setColor(foreground);
    for (const QPointer<QWidget> &action : std::as_const(m_foregroundActions)) {
        if (auto *iconButton = qobject_cast<IconButton *>(action))
            iconButton->setColor(foreground);
        else if (auto *button = qobject_cast<Button *>(action))
            button->setForegroundColor(foreground);
    }
    if (built)
        foregroundChanged(foreground);
}

void AppBarBase::updateLeading()
{
    Page *page = enclosingPage(this);
    Navigator *navigator = page ? page->navigator() : nullptr;
    // The stackChanged connection moves whenever the enclosing page's navigator differs from the
    // one watched.
    if (navigator != m_watchedNavigator) {
        if (m_watchedNavigator)
            disconnect(m_watchedNavigator, &Navigator::stackChanged, this, &AppBarBase::updateLeading);
        m_watchedNavigator = navigator;
        if (navigator)
            connect(navigator, &Navigator::stackChanged, this, &AppBarBase::updateLeading);
    }
    // The page connection is made once, for the first page found.
    if (page && !m_watchedPage) {
        m_watchedPage = page;
        connect(page, &Page::stillShownChanged, this, &AppBarBase::updateLeading);
    }
    // The button shows only when leading is implied and the page is past the first in its
    // navigator: index 1 or more shows it, the home page at 0 does not.
    const bool show = m_implyLeading && navigator && navigator->indexOf(page) > 0;
    m_backButton->setVisible(show);
    // With the button the left margin is 4 px plus 12 px spacing; without it, 16 px and no
    // spacing.
    m_layout->setContentsMargins(show ? 4 : 16, 0, 4, 0);
    m_layout->itemAt(1)->spacerItem()->changeSize(show ? 12 : 0, 0);
    m_layout->invalidate();
}

void AppBarBase::goBack()
{
    // Outside any page the click does nothing.
    if (Page *page = enclosingPage(this))
        page->pop();
}

} // namespace velmorin::toolkit
