#pragma once

#include "platform/toolkit/page.h"

namespace velmorin::app {

// A screen that carries only its title, for entries whose screen is not part of this build yet.
class PlaceholderPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);
};

} // namespace velmorin::app
