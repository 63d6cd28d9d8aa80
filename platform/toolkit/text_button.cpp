/*
 * A Button fixed to the Text variant; all behaviour lives in Button.
 */
#include "text_button.h"

namespace velmorin::toolkit {

TextButton::TextButton(const QString &text, const QString &iconName, QWidget *parent)
    : Button(Variant::Text, text, iconName, parent)
{
}

} // namespace velmorin::toolkit
