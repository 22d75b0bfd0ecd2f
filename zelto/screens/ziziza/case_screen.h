#pragma once
// One case of the back office, or one quote when the quotes list opens it:
// the header with the case number and title, the tab bar, and for each tab
// either the app's own page (CaseTabs, whose page, block and key-value
// layouts the web pages share) or a hint that the tab is edited on the web,
// with a button to its web page. F5 reloads, as the refresh button does.
//
// Children for widget tests: "app-bar", "case-tabs" (QTabBar),
// "case-spinner", "case-error" (StatusBlock), "case-tab-<key>" (each tab's
// page, a CaseTabs page with its children), "case-web-hint" with
// "case-web-hint-text" and "case-web-open", "case-refresh",
// "case-web-editor".

#include "zelto/core/models/json_read.h"
#include "zelto/screens/ziziza/case_state.h"

#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QTabBar;

namespace zelto {

class QAppBar;
struct CaseTabsInput;

class ZizizaCaseScreen : public QWidget {
    Q_OBJECT
public:
    // `listRow` from the cases list, `quoteRow` (quote mode) and `labels` from the quotes list.
    ZizizaCaseScreen(qint64 caseId, std::optional<Json> listRow, std::optional<Json> quoteRow, Json labels,
                     QWidget *parent = nullptr);

    qint64 caseId() const { return state_->caseId(); }
    ZizizaCaseState *state() const { return state_; }
    QAppBar *appBar() const { return appBar_; }
    QTabBar *tabBar() const { return tabs_; }
    // The key of the tab shown; empty while there are no tabs.
    QString currentTab() const;

    // The card that sends a tab to the web: large (centred) or small.
    static QWidget *webHint(const QString &label, const QString &url, bool big);

private:
    void rebuild();
    // Replaces only the products' page, so the other tabs keep their place.
    void refreshFiles();
    QWidget *tab(const QString &key);
    CaseTabsInput tabsInput() const;

    ZizizaCaseState *state_ = nullptr;
    QAppBar *appBar_ = nullptr;
    QTabBar *tabs_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QWidget *refresh_ = nullptr;
    QWidget *webEditor_ = nullptr;
};

} // namespace zelto
