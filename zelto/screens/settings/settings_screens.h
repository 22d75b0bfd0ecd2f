#pragma once
// Settings and the user's profile in their first form.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class SettingsScreen : public PlaceholderScreen {
public:
    explicit SettingsScreen(QWidget *parent = nullptr);
};

class ProfileScreen : public PlaceholderScreen {
public:
    explicit ProfileScreen(QWidget *parent = nullptr);
};

} // namespace zelto
