#pragma once
// Business cards and partners in their first form.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class MyCardScreen : public PlaceholderScreen {
public:
    explicit MyCardScreen(QWidget *parent = nullptr);
};

class PartnersScreen : public PlaceholderScreen {
public:
    // An empty company (after trimming) opens the directory's first page.
    explicit PartnersScreen(const QString &company, QWidget *parent = nullptr);
    const QString &company() const { return company_; }

private:
    QString company_;
};

} // namespace zelto
