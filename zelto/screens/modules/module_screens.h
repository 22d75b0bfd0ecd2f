#pragma once
// The paged list of one business module (quotes, tickets or reports) for the
// module keys the work pages do not take: scope chips, a debounced search,
// the rows with a load-more footer and, for quotes the user may create, the
// new-quote button. A row opens the record; the list reloads when the record
// or the new-quote form reports a change.
//
// Children for widget tests: "app-bar", "module-search-btn",
// "module-refresh", "module-search" (QLineEdit), "module-search-clear",
// "module-scopes" (FilterChips), "module-forbidden", "module-error",
// "module-spinner", "module-empty", "module-rows" ("module-row" each,
// "module-row-title", "module-row-meta"), "module-footer"
// ("module-footer-error", "module-count", "module-load-more",
// "module-more-spinner"), "quote-new", "module-not-found".

#include "zelto/screens/modules/module_controllers.h"

#include "framework/clock.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelto {

class FilterChips;
class IconBtn;
class QAppBar;

class ModuleListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{450};
    // One scope chip: its key and the key of its label text.
    struct Scope {
        QString key;
        QString labelKey;
        bool operator==(const Scope &) const = default;
    };

    ModuleListScreen(QString moduleKey, const QString &label, QWidget *parent = nullptr);
    ~ModuleListScreen() override;

    const QString &moduleKey() const { return moduleKey_; }
    // None when the key names no module kind.
    ModuleListController *controller() const { return controller_; }
    QLineEdit *searchField() const { return search_; }
    bool searchOpen() const { return searchOpen_; }
    // The scope chips of `kind`, "all" of reports only with manage-all rights.
    static QList<Scope> scopesFor(ModuleKind kind, bool canManageAll);

    void toggleSearch();
    // Opens the record `id` and reloads the list when it reports a change.
    QCoro::Task<void> openDetail(qint64 id);
    // Opens the new-quote form and reloads the list when a quote comes back.
    QCoro::Task<void> newQuote();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onQueryChanged(const QString &text);
    void refresh();
    void rebuildScopes();
    QWidget *statusBody();
    void syncRows();
    void rebuildFooter();
    void placeNewQuote();

    QString moduleKey_;
    QString label_;
    ModuleListController *controller_ = nullptr;
    QAppBar *appBar_ = nullptr;
    IconBtn *searchButton_ = nullptr;
    QWidget *searchRow_ = nullptr;
    QLineEdit *search_ = nullptr;
    QWidget *clear_ = nullptr;
    QVBoxLayout *scopesBox_ = nullptr;
    QPointer<FilterChips> scopes_;
    QList<Scope> shownScopes_;
    QVBoxLayout *bodyBox_ = nullptr;
    QPointer<QWidget> status_;
    QScrollArea *rowsArea_ = nullptr;
    QVBoxLayout *rowsBox_ = nullptr;
    QList<QWidget *> tiles_;
    QList<ModuleRow> tiledRows_;
    QPointer<QWidget> footer_;
    QPushButton *newQuote_ = nullptr;
    bool searchOpen_ = false;
    framework::Timer debounce_;
};

} // namespace zelto
