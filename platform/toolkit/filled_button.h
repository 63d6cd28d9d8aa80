#pragma once

#include "button.h"

namespace velmorin::toolkit {

// The filled button: primary with onPrimary content, for the most important action.
class VELMORIN_TOOLKIT_EXPORT FilledButton : public Button
{
    Q_OBJECT
public:
    explicit FilledButton(const QString &text, const QString &iconName = {}, QWidget *parent = nullptr);
};

} // namespace velmorin::toolkit
