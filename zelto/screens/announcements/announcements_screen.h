#pragma once
// The announcements in their first form.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class AnnouncementsScreen : public PlaceholderScreen {
public:
    explicit AnnouncementsScreen(const QString &label, QWidget *parent = nullptr);
};

} // namespace zelto
