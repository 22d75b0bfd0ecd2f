#pragma once
// The work calendar in its first form (the body of the calendar page, which
// draws the header).

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class RevaveCalendarScreen : public PlaceholderScreen {
public:
    explicit RevaveCalendarScreen(QWidget *parent = nullptr);
};

} // namespace zelto
