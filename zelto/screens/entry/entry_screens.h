#pragma once
// The entry screens of the mail client and the live office in their first
// form. Both draw their own header.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class OrmailScreen : public PlaceholderScreen {
public:
    explicit OrmailScreen(QWidget *parent = nullptr);
};

class OfficeScreen : public PlaceholderScreen {
public:
    explicit OfficeScreen(QWidget *parent = nullptr);
};

} // namespace zelto
