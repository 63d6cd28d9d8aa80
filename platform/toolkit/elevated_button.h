#pragma once

#include "button.h"

namespace velmorin::toolkit {

// The elevated button: a raised light surface with primary content, for an action that stands out on a busy screen.
class VELMORIN_TOOLKIT_EXPORT ElevatedButton : public Button
{
    Q_OBJECT
public:
    explicit ElevatedButton(const QString &text, const QString &iconName = {}, QWidget *parent = nullptr);
};

} // namespace velmorin::toolkit
