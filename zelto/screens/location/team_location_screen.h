#pragma once
// The colleagues' locations in their first form.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class TeamLocationScreen : public PlaceholderScreen {
public:
    // `embedded`: shown inside another screen, without a header of its own.
    // An empty label gives the title "Last seen".
    TeamLocationScreen(bool embedded, const QString &label, QWidget *parent = nullptr);
    bool embedded() const { return embedded_; }

private:
    bool embedded_;
};

} // namespace zelto
