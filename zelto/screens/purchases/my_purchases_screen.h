#pragma once
// The purchase-request board ("screen:my_purchases"). Not built yet: it says so.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class MyPurchasesScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    explicit MyPurchasesScreen(QWidget *parent = nullptr);
};

} // namespace zelto
