#pragma once

#include "platform/toolkit/page.h"

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmorin::app {

// The support screen: the e-mail contact, the frequently asked questions and the partners' cards,
// under the gradient bar with its back control. Links open outside the application in the desktop's
// program for their scheme, and only when the desktop can open them; no outcome shows a message.
class SupportPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit SupportPage(QWidget *parent = nullptr);

private:
    // A section heading in the brand's purple.
    static QLabel *sectionTitle(const QString &text);
    // Opens the link when the desktop can open it; otherwise does nothing. Touches no screen.
    static QCoro::Task<> open(QString link);
};

} // namespace velmorin::app
