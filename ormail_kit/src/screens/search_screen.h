#pragma once
// The mail kit's full-page search: the field in the bar, the suggestion
// panel (the chips, contacts for the typed text, the recent searches and the
// "all results" row) while the user types, and the results as rows of the
// home's list, narrowed by the chips. A result opens in the reader as a
// page of its own, with the rows around it for moving to the next one. The
// home pushes it for the folder it shows and reloads quietly after it.
//
// Children for widget tests: "ormail-search-back", "ormail-search-field",
// "ormail-search-clear", "ormail-search-panel", "ormail-search-results";
// chips "ormail-search-chip-attach", "-7d", "-sent" (property "selected");
// panel rows "ormail-search-contact-<address>", "ormail-search-recent-<i>"
// with "ormail-search-recent-remove-<i>", "ormail-search-go",
// "ormail-search-start"; results "ormail-search-loading", "ormail-search-list",
// "ormail-search-empty".

#include "ormail_kit/src/screens/search_controller.h"

#include <QWidget>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ormail_kit {

class QIconButton;
class ThreadListView;

class SearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit SearchScreen(QString folder, QWidget *parent = nullptr);
    const QString &folder() const { return c_->pageFolder(); }
    SearchController &controller() { return *c_; }
    QLineEdit *field() const { return field_; }
    ThreadListView *list() const { return list_; }

    // Runs the search for `text`, or for the field's text when none is given.
    void _run(std::optional<QString> text = {});
    void _clear();
    // Opens row `index` of `rows` in the reader.
    void _open(std::vector<MailRow> rows, int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void render();
    QWidget *chipsRow();
    void renderPanel();
    void renderResults();

    SearchController *c_ = nullptr;
    bool built_ = false;
    QLineEdit *field_ = nullptr;
    QIconButton *clear_ = nullptr;
    QWidget *clearGap_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QScrollArea *panel_ = nullptr;
    QWidget *results_ = nullptr;
    QVBoxLayout *resultsColumn_ = nullptr;
    QWidget *resultsTop_ = nullptr;  // the loading, error, chips and empty views, rebuilt
    ThreadListView *list_ = nullptr;
};

} // namespace ormail_kit
