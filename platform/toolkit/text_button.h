#pragma once

#include "button.h"

namespace velmorin::toolkit {

// The text button: no container, for low-emphasis actions (dialogs, bars, inline links).
class VELMORIN_TOOLKIT_EXPORT TextButton : public Button
{
    Q_OBJECT
public:
    explicit TextButton(const QString &text, const QString &iconName = {}, QWidget *parent = nullptr);
};

} // namespace velmorin::toolkit
