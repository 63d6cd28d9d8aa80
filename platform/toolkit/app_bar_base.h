#pragma once

#include "toolkit_export.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace velmorin::toolkit {

class IconButton;
class Navigator;

// The common part of every top bar: 56 high and as wide as it is placed, the back control at the start
// when the bar's page has a page beneath it on the navigator, then the title (at the start, or centred
// when the theme says so), then the actions at the end. Colours follow the theme's top-bar settings as
// they are when the bar paints, whenever the bar was built. Derived bars draw their own background in
// paintBackground().
class VELMORIN_TOOLKIT_EXPORT AppBarBase : public QWidget
{
    Q_OBJECT
public:
    static constexpr int preferredHeight = 56;

    explicit AppBarBase(QWidget *parent = nullptr);
    explicit AppBarBase(const QString &title, QWidget *parent = nullptr);

    // A plain title text in the bar's title style (22 px, the foreground colour).
    void setTitle(const QString &title);
    QString title() const;
    // A title made of other widgets; the bar owns it. Replaces the plain title.
    void setTitleWidget(QWidget *widget);
    QWidget *titleWidget() const { return m_titleWidget; }

    // Actions at the end of the bar, in order; the bar owns them.
    void addAction(QWidget *action);
    void setActions(const QList<QWidget *> &actions);
    QList<QWidget *> actions() const;

    // The colour for the title, icons and action texts: the current theme's top-bar foreground.
    QColor foregroundColor() const;

    // Whether the back control may appear at all (true by default).
    void setAutomaticallyImplyLeading(bool imply);
    // The back control (shown only when there is a page to go back to).
    IconButton *backButton() const { return m_backButton; }
    bool isBackButtonShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Fills the bar's rectangle; the default paints the theme's top-bar background (which may be
    // transparent) and, for an elevation above 0, a shadow line at the bottom.
    virtual void paintBackground(QPainter &painter, const QRect &rect);
    // Called when the bar has given its title, back control and actions a foreground other than the
    // one they had (the theme's changed since); a derived bar that colours parts of its own restyles
    // them here. Not called while the bar is being built. The default does nothing.
    virtual void foregroundChanged(const QColor &foreground);

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void placeTitle();
    void applyForeground();
    void updateLeading();
    void goBack();

    QHBoxLayout *m_layout = nullptr;
    QHBoxLayout *m_titleSlot = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    IconButton *m_backButton = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPointer<QWidget> m_titleWidget;
    QList<QPointer<QWidget>> m_actions;
    // The actions that take the bar's foreground (they had no colour of their own when added).
    QList<QPointer<QWidget>> m_foregroundActions;
    QColor m_appliedForeground;
    QPointer<Navigator> m_watchedNavigator;
    QPointer<QWidget> m_watchedPage;
    bool m_implyLeading = true;
};

} // namespace velmorin::toolkit
