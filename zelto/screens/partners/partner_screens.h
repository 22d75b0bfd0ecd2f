#pragma once
// The partners screen: the company's card book with its filter chips,
// category and sort menus, the search bar, and the cards as a grid of tiles
// or a compact list (remembered per user), paged as the user scrolls. It
// reloads once per change of PartnersApi::revision. A refusal (403) shows
// the no-permission block; other failures a banner over the cards shown, or
// the error block with a retry when there are none.
//
// Children for widget tests: "partners-app-bar", "partners-search-toggle",
// "partners-my-card", "partners-add", "partners-search-bar" with
// "partners-search-field", "partners-filter-bar" with "partners-chip-<key>",
// "partners-category", "partners-sort", "partners-view-cards",
// "partners-view-list"; "partners-cards" (PartnersCardView) and its footer
// "partners-load-more", "partners-count", "partners-more-spinner";
// "partners-error-banner", "partners-status-block", "partners-spinner".

#include "zelto/screens/partners/partner_row.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace zelto {

class IconBtn;
class PartnersBook;
class PartnersCardView;
class QAppBar;

class MyCardScreen : public PlaceholderScreen {
public:
    explicit MyCardScreen(QWidget *parent = nullptr);
};

// Opens a value of a card in the external application: "tel" (digits, "+",
// "#" and "*" kept), "mail", "map" (a map search), "revave" (a back-office
// path or address) and any other kind as a web address.
void openPartnerLink(const QString &kind, const QString &value);
// The address openPartnerLink opens; empty for nothing.
QString partnerLinkAddress(const QString &kind, const QString &value);

class PartnersScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;

    explicit PartnersScreen(const QString &company, QWidget *parent = nullptr);
    ~PartnersScreen() override;
    const QString &company() const { return company_; }
    PartnersBook &book() { return *book_; }
    // "cards" or "list".
    const QString &viewMode() const { return viewMode_; }
    void setViewMode(const QString &mode);

    // Called with the card that was tapped, and for the add button.
    std::function<void(const PartnerRow &)> onOpen;
    std::function<void()> onAdd;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildFilterBar();
    void rebuildContent();
    QWidget *footer();
    void submitSearch();

    QString company_;
    PartnersBook *book_ = nullptr;
    QString viewMode_;
    bool started_ = false;
    bool searchOpen_ = false;
    QAppBar *bar_ = nullptr;
    IconBtn *searchToggle_ = nullptr;
    IconBtn *addButton_ = nullptr;
    QWidget *searchBar_ = nullptr;
    QLineEdit *searchField_ = nullptr;
    QVBoxLayout *filterSlot_ = nullptr;
    QWidget *filterBar_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    QWidget *banner_ = nullptr;
    QWidget *status_ = nullptr;
    QWidget *spinner_ = nullptr;
    PartnersCardView *cards_ = nullptr;
};

} // namespace zelto
