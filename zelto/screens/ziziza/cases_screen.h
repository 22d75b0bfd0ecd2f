#pragma once
// The company's cases, page after page: key-figure tiles, the stage,
// section and internal chips, a search field, and the rows as a table from
// 900 px wide or as slim two-line rows below. A row opens the case.
//
// Children for widget tests: "app-bar", "cases-search-btn",
// "cases-refresh", "cases-web", "cases-search" (QLineEdit), "cases-kpis"
// and "cases-chips" (GyChipRows), "cases-spinner", "cases-rows" (the
// QListView), "cases-table-head", "cases-empty", "cases-error".

#include "zelto/screens/ziziza/cases_list.h"
#include "zelto/screens/ziziza/cases_state.h"

#include <QWidget>

class QLineEdit;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class GySearch;
class IconBtn;
class QAppBar;

class ZizizaCasesScreen : public QWidget {
    Q_OBJECT
public:
    // From this list width on the rows are a table.
    static constexpr int kTableFrom = 900;
    // A next page is asked for this close to the end.
    static constexpr int kNearEnd = 400;

    explicit ZizizaCasesScreen(const QString &label, QWidget *parent = nullptr);

    ZizizaCasesState *state() const { return state_; }
    ZizizaCasesModel *model() const { return model_; }
    QListView *rows() const { return list_; }
    QAppBar *appBar() const { return appBar_; }
    bool wide() const { return delegate_->wide(); }
    // Opens the case screen for a row.
    void open(const Json &row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshChrome();
    void rebuildFilters();
    QString label(const char *key, const QString &fallback) const;

    QString label_;
    ZizizaCasesState *state_ = nullptr;
    ZizizaCasesModel *model_ = nullptr;
    ZizizaCaseRowDelegate *delegate_ = nullptr;
    QAppBar *appBar_ = nullptr;
    IconBtn *webBtn_ = nullptr;
    GySearch *search_ = nullptr;
    QVBoxLayout *filters_ = nullptr;
    QWidget *filtersBox_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *listBox_ = nullptr;
    QWidget *head_ = nullptr;
    QListView *list_ = nullptr;
    QWidget *status_ = nullptr;
};

} // namespace zelto
