#pragma once
// The calls page ("screen:calls"): the searchable, paged call history in
// which runs of calls with the same party form one row, the detail of the
// chosen call beside it (from 760 wide) or pushed as a page, and the picker
// for a new call. It fetches nothing while it is hidden, covered or the
// program is in the background, and refreshes after every call.
//
// Children for widget tests: "calls-search" (QLineEdit), "calls-refresh",
// "calls-new" (QToolButtons), "calls-progress", "calls-error" (QLabel),
// "calls-error-retry", "calls-more" (QPushButtons), "calls-empty" (QLabel),
// "calls-history-list" (QListView; each row's key "call-row-" + id under
// CallsScreen::KeyRole), "calls-pick-detail" (QLabel) and the detail (see
// call_detail_view.h).

#include "zelto/calls/call_history.h"

#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QToolButton;
class QStackedWidget;

namespace zelto {

class CallsState;
class CallDetailView;
class QAppBar;
class TileImages;

class CallsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 760;
    static constexpr int kListWidth = 320;
    static inline const QString kPageKey = QStringLiteral("screen:calls");
    enum Role { KeyRole = Qt::UserRole + 1 };

    explicit CallsScreen(QWidget *parent = nullptr);
    ~CallsScreen() override;

    CallsState *state() const { return state_; }
    bool wide() const { return wide_; }
    // Whether the page shows now (see the top of the file).
    bool pageVisible() const;

    // The user's actions, as the controls run them.
    QCoro::Task<void> select(CallRecord record);
    void call(const CallRecord &record, bool video);
    void message(const CallRecord &record);
    QCoro::Task<void> newCall();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWidth();
    void showList();
    void showDetail();
    void onPaneChanged();
    void onOutcome();
    void onIncomingChanged(bool pending);

    CallsState *state_ = nullptr;
    QAppBar *bar_ = nullptr;
    QToolButton *newCall_ = nullptr;
    QLineEdit *search_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QWidget *errorRow_ = nullptr;
    QLabel *errorText_ = nullptr;
    QListView *list_ = nullptr;
    class RowModel;
    RowModel *model_ = nullptr;
    TileImages *images_ = nullptr;
    QLabel *empty_ = nullptr;
    QPushButton *more_ = nullptr;
    QWidget *divider_ = nullptr;
    QStackedWidget *detailArea_ = nullptr;
    QLabel *pickDetail_ = nullptr;
    CallDetailView *detail_ = nullptr;
    QWidget *listColumn_ = nullptr;

    bool wide_ = false;
    bool pageCurrent_ = true;
    bool lifecycleKnown_ = false;
    bool resumed_ = true;
    bool incomingPending_ = false;
    bool started_ = false;
    framework::Subscription outcomeSub_;
    framework::Subscription incomingSub_;
};

} // namespace zelto
