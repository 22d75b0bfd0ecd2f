#pragma once
// The mail home: the folder's threads under the main bar (or the selection
// bar while threads are selected), with the read-only, offline and storage
// banners, the inbox tabs and the quick filters above the list. Below 1000
// pixels of width the folders are a slide-in drawer and a floating button
// composes; from 1000 on, a folder column (compose button and the drawer's
// list), the list column and the reader pane stand side by side. State and
// loading live in HomeController; this view lays out and forwards.
//
// Children for widget tests: "ormail-home-back", "ormail-home-menu",
// "ormail-home-title", "ormail-home-me" (the user's avatar),
// "ormail-home-search", "ormail-home-refresh", "ormail-home-settings",
// "ormail-home-selection" (the selection bar) with "ormail-sel-clear",
// "ormail-sel-count", "ormail-sel-read", "ormail-sel-archive",
// "ormail-sel-spam", "ormail-sel-trash"; "ormail-home-tabs" with
// "ormail-tab-<key>", "ormail-home-filters" with "ormail-filter-<key>";
// "ormail-home-list", "ormail-home-spinner", "ormail-home-error",
// "ormail-home-empty"; "ormail-home-compose" (floating), "ormail-home-side",
// "ormail-home-pane", "ormail-pane-placeholder"; the slide-in drawer
// "ormail-drawer" over "ormail-drawer-scrim".

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/screens/home_controller.h"
#include "ormail_kit/src/widgets/folder_drawer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;
class QPushButton;

namespace ormail_kit {

class FolderDrawer;
class ThreadListView;
class ReaderScreen;

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1000;
    static constexpr int kSideWidth = 264;
    static constexpr int kListWidth = 420;

    // Made under the kit's view: `parent` carries (or leads to) the kit's
    // environment, which the bars read at once.
    explicit HomeScreen(std::function<void()> onBack, QWidget *parent);
    ~HomeScreen() override;

    HomeController &controller() { return *controller_; }
    ThreadListView *list() const { return list_; }
    // The slide-in drawer while it is open.
    FolderDrawer *drawer() const { return drawer_; }
    FolderDrawer *sideDrawer() const { return sideDrawer_; }

    void openDrawer();
    void closeDrawer();
    // What the home's taps do.
    void _open(const MailThread &thread);
    QCoro::Task<void> _openDraft(MailRow row);
    QCoro::Task<void> _compose();
    QCoro::Task<void> _confirmTrash(std::vector<qint64> uids);
    QCoro::Task<void> _openUid(qint64 uid, QString folder);
    void act(std::vector<qint64> uids, const QString &op);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildBars();
    void render();
    void renderBars();
    void renderTabs();
    void renderFilters();
    void renderList();
    void renderPane();
    void layoutFloating();
    void applyWidth();
    QCoro::Task<void> pushThenReload(QWidget *page, bool counts = true);
    void reloadAndCount();
    void onTapped();

    std::function<void()> onBack_;
    HomeController *controller_ = nullptr;

    QWidget *mainBar_ = nullptr;
    QWidget *selectionBar_ = nullptr;
    QWidget *back_ = nullptr;
    QWidget *menu_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *selCount_ = nullptr;
    QWidget *readOnly_ = nullptr;
    QWidget *offline_ = nullptr;
    QWidget *tabs_ = nullptr;
    QWidget *filters_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *spinner_ = nullptr;
    QWidget *caseView_ = nullptr;   // the error or empty state shown
    QString caseKey_;
    ThreadListView *list_ = nullptr;
    QWidget *side_ = nullptr;
    QWidget *sideCompose_ = nullptr;
    FolderDrawer *sideDrawer_ = nullptr;
    QWidget *listColumn_ = nullptr;
    QWidget *divider_ = nullptr;
    QWidget *pane_ = nullptr;
    QVBoxLayout *paneLayout_ = nullptr;
    QString paneKey_;
    QPushButton *fab_ = nullptr;
    QWidget *scrim_ = nullptr;
    QPointer<FolderDrawer> drawer_;
    QString tabsKey_;
    QString filtersKey_;
};

} // namespace ormail_kit
