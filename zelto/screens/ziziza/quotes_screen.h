#pragma once
// The company's quotes: status chips that filter the loaded rows, a search
// field, and the rows as a ten-column table from 1000 px wide or as compact
// rows below. A row opens its case in quote mode; the new-quote button opens
// the back office's form when the page allows it.
//
// Children for widget tests: "app-bar", "quotes-search-btn",
// "quotes-refresh", "quotes-search" (QLineEdit), "quotes-chips"
// (GyChipRow), "quotes-spinner", "quotes-rows" (the QListView),
// "quotes-empty", "quotes-error", "quotes-new".

#include "zelto/screens/ziziza/quotes_list.h"
#include "zelto/screens/ziziza/quotes_state.h"

#include <QWidget>

class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class GySearch;
class IconBtn;
class QAppBar;

class ZizizaQuotesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableFrom = 1000;
    explicit ZizizaQuotesScreen(const QString &label, QWidget *parent = nullptr);

    ZizizaQuotesState *state() const { return state_; }
    ZizizaQuotesModel *model() const { return model_; }
    QListView *rows() const { return list_; }
    QAppBar *appBar() const { return appBar_; }
    bool wide() const { return delegate_->wide(); }
    void open(const Json &row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    ZizizaQuotesState *state_ = nullptr;
    ZizizaQuotesModel *model_ = nullptr;
    ZizizaQuoteRowDelegate *delegate_ = nullptr;
    QAppBar *appBar_ = nullptr;
    GySearch *search_ = nullptr;
    QVBoxLayout *chips_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QListView *list_ = nullptr;
    QWidget *status_ = nullptr;
    QPushButton *newQuote_ = nullptr;
};

} // namespace zelto
