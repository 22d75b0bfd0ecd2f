#pragma once
// The partners screen: the company's card book with its filter chips,
// category and sort menus, the search bar, and the cards as a grid of tiles
// or a compact list (remembered per user), paged as the user scrolls; the
// list of customer companies; and one company's page with its facts and
// cards. It reloads once per change of PartnersApi::revision and is built
// again when the app language changes. A refusal (403) shows the
// no-permission block; other failures a banner over the cards or customers
// shown, or the error block with a retry when there are none.
//
// Children for widget tests: "partners-app-bar", "partners-search-toggle",
// "partners-my-card", "partners-add", "partners-search-bar" with
// "partners-search-field", "partners-filter-bar" with "partners-chip-<key>",
// "partners-category", "partners-sort", "partners-view-cards",
// "partners-view-list"; "partners-cards" (PartnersCardView) and its footer
// "partners-load-more", "partners-count", "partners-more-spinner";
// "partners-customers" with rows "partners-customer-row" (each with
// "partners-customer-star", "partners-customer-count");
// "partners-company" (PartnersScreen::CompanyView) with "partners-company-logo",
// "partners-company-short", "partners-company-name", "partners-company-people",
// "partners-company-category", "partners-company-facts" holding
// PartnerInfoLine rows named "partners-fact-<label key>",
// "partners-company-cards-heading", "partners-company-tiles";
// "partners-company-back" (the bar's back on a company page);
// "partners-error-banner", "partners-status-block", "partners-spinner";
// the scan's floating button "partners-scan" (with "partners-scan-spinner")
// and its chips "partners-scan-gallery", "partners-scan-engine".

#include "zelto/screens/partners/partner_row.h"
#include "zelto/screens/partners/my_card_screen.h"

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelto {

class IconBtn;
class NetImage;
class PartnersBook;
class PartnersCardView;
class QAppBar;
class Spinner;

// Opens a value of a card in the external application: "tel" (digits, "+",
// "#" and "*" kept), "mail", "map" (a map search), "revave" (a back-office
// path or address) and any other kind as a web address.
void openPartnerLink(const QString &kind, const QString &value);
// The address openPartnerLink opens; empty for nothing.
QString partnerLinkAddress(const QString &kind, const QString &value);

// One labelled value: the icon and label in a 112-pixel column, the value
// as selectable text beside it, shown as a link when `onTap` is given. A tap
// on the line or the value (without selecting text) runs `onTap`.
// Children: "partner-info-icon", "partner-info-label", "partner-info-value".
class PartnerInfoLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 112;
    PartnerInfoLine(char32_t icon, const QString &label, const QString &value, std::function<void()> onTap = {},
                    QWidget *parent = nullptr);
    bool isLink() const { return bool(onTap_); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *value_ = nullptr;
    std::function<void()> onTap_;
};

class PartnersScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    class CompanyView;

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
    // A system back (the Back key or mouse button) on a company page closes it.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Picks a card photo and scans it into a draft.
    QCoro::Task<void> scan();
    void refreshScanButton();
    void placeScanButton();
    void refresh();
    void refreshBar();
    void rebuildFilterBar();
    void rebuildContent();
    void showCustomersList(bool show);
    void showCompany(bool show);
    QWidget *footer();
    QWidget *customerRow(const PartnerCustomer &customer);
    void submitSearch();
    void closeCompany();
    void leave();
    void retranslate();

    QString company_;
    PartnersBook *book_ = nullptr;
    QString viewMode_;
    bool started_ = false;
    bool searchOpen_ = false;
    QAppBar *bar_ = nullptr;
    IconBtn *searchToggle_ = nullptr;
    IconBtn *myCard_ = nullptr;
    IconBtn *addButton_ = nullptr;
    IconBtn *searchGo_ = nullptr;
    QToolButton *companyBack_ = nullptr;
    QPushButton *scanButton_ = nullptr;
    Spinner *scanSpinner_ = nullptr;
    QWidget *searchBar_ = nullptr;
    QLineEdit *searchField_ = nullptr;
    QVBoxLayout *filterSlot_ = nullptr;
    QWidget *filterBar_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    QWidget *banner_ = nullptr;
    QWidget *status_ = nullptr;
    QWidget *spinner_ = nullptr;
    PartnersCardView *cards_ = nullptr;
    QScrollArea *customers_ = nullptr;
    std::optional<QList<PartnerCustomer>> shownCustomers_;
    CompanyView *companyView_ = nullptr;
    std::optional<PartnerCompany> shownCompany_;
};

// The content of a company page: the header with the logo (or the initial
// in the company colour), the names, the people count and the category; the
// fact lines; and the company's cards as tiles. The logo is fetched with the
// API headers only from the app's own servers.
class PartnersScreen::CompanyView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kLogoSide = 64;
    CompanyView(const PartnerCompany &company, std::function<void(const PartnerRow &)> onOpen,
                QWidget *parent = nullptr);
    NetImage *logo() const { return logo_; }

private:
    NetImage *logo_ = nullptr;
};

} // namespace zelto
