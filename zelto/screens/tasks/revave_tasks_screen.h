#pragma once
// The work task board in its first form.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class RevaveTasksScreen : public PlaceholderScreen {
public:
    explicit RevaveTasksScreen(QWidget *parent = nullptr);
};

} // namespace zelto
