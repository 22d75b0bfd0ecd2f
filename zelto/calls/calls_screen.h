#pragma once
// The calls page ("screen:calls"): the call history. Not built yet: it says so.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class CallsScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit CallsScreen(QWidget *parent = nullptr);
};

} // namespace zelto
