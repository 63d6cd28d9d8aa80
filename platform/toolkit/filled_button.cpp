/*
 * Constructs a Button with the Filled variant and adds nothing else.
 */
#include "filled_button.h"

namespace velmorin::toolkit {

FilledButton::FilledButton(const QString &text, const QString &iconName, QWidget *parent)
    : Button(Variant::Filled, text, iconName, parent)
{
}

} // namespace velmorin::toolkit
