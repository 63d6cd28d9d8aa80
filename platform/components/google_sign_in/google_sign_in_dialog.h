#pragma once

#include <QDialog>

class QPushButton;

namespace velmorin::components {

// The small window shown while the browser has the consent page: it says where to continue and
// offers "Cancelar". Rejecting it (the button, the window's close control, Esc) cancels the sign-in.
class GoogleSignInDialog : public QDialog
{
    Q_OBJECT
public:
    explicit GoogleSignInDialog(QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_cancel;
};

} // namespace velmorin::components
