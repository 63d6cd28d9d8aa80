#pragma once

#include "toolkit_export.h"

#include <QFuture>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QVBoxLayout;

namespace velmorin::toolkit {

class Navigator;

// A full-screen page of a Navigator, laid out like a scaffold: an optional top bar above a body that
// takes the rest of the height and an optional bottom bar below it, on the theme's screen background,
// with an optional floating action button over the body's bottom-right corner.
//
// A page is still shown from the moment it is pushed until it is popped, removed or replaced, also while
// another page covers it (it is then hidden). Work that resumes after an await checks isStillShown()
// (through a QPointer to the page) before touching the page. After it leaves the stack the navigator
// deletes the page with deleteLater().
class VELMORIN_TOOLKIT_EXPORT Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(QWidget *parent = nullptr);
    ~Page() override;

    // Still on a navigator's stack, shown or covered.
    bool isStillShown() const;
    // The navigator holding the page, or null when it is no longer shown.
    Navigator *navigator() const;

    // Pops this page with the result (wherever it lies on the stack). False when it is no longer shown or
    // it is the navigator's only page.
    bool pop(const QVariant &result = {});
    // Pushes page onto this page's navigator; the future resolves with the popped page's result.
    QFuture<QVariant> push(Page *page);
    // Puts page in this page's place on the stack; this page's own future resolves with result.
    QFuture<QVariant> replaceWith(Page *page, const QVariant &result = {});

    // Rebuilds what the page shows from its state. The default does nothing; pages override it.
    virtual void rebuild();

    // The scaffold slots. The page owns what is set; a replaced widget is deleted later.
    void setTopBar(QWidget *bar);
    QWidget *topBar() const { return m_topBar; }
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    void setBottomBar(QWidget *bar);
    QWidget *bottomBar() const { return m_bottomBar; }
    // Kept 16 from the body's right and bottom edges, above the body; hide it to take it away.
    void setFloatingActionButton(QWidget *button);
    QWidget *floatingActionButton() const { return m_floatingButton; }

signals:
    // Emitted when the page enters (true) or leaves (false) a navigator's stack.
    void stillShownChanged(bool stillShown);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Navigator;
    void setNavigator(Navigator *navigator);
    void placeFloatingButton();

    QPointer<Navigator> m_navigator;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_topBar;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_bottomBar;
    QPointer<QWidget> m_floatingButton;
};

} // namespace velmorin::toolkit
