/*
 * A Button fixed to the Elevated variant, with everything else taken from Button.
 */
#include "elevated_button.h"

namespace velmorin::toolkit {

ElevatedButton::ElevatedButton(const QString &text, const QString &iconName, QWidget *parent)
    : Button(Variant::Elevated, text, iconName, parent)
{
}

} // namespace velmorin::toolkit
