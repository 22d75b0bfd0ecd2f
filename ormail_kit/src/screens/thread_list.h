#pragma once
// The mail home's thread list: a QListView over a keyed model of threads,
// painted by MailRowTile (no widget per row), with a footer row (a spinner
// while more pages exist, else "loaded / total"). A press on a row taps it,
// a press on its avatar selects it, a long press selects it too; a
// horizontal drag swipes it: towards the end it uncovers the archive
// colour, towards the start the trash colour, and a drag past the swipe
// distance asks the home to act (the row itself springs back: the list
// changes only through the action's reload). Pulling past the top (the
// wheel at the top) or F5 refreshes.

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/widgets/wheel_pull.h"

#include "framework/clock.h"
#include "framework/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace ormail_kit {

struct ThreadItem {
    MailThread thread;
    QString folder;  // the folder the rows were loaded from
    bool selected = false;
    bool selecting = false;
    bool active = false;
    bool footer = false;
    bool footerSpinner = false;
    QString footerText;

    // The row's identity in the list: its folder and its head's uid (uids are
    // per folder), or the footer. key() spells it as "<folder>_<uid>" or "footer".
    struct Id {
        QString folder;
        qint64 uid = 0;
        bool footer = false;
        // The uid first: it tells most rows apart, and the folder is mostly the same text.
        bool operator==(const Id &other) const {
            return uid == other.uid && footer == other.footer &&
                   (folder.constData() == other.folder.constData() ? folder.size() == other.folder.size()
                                                                   : folder == other.folder);
        }
    };
    Id id() const;
    QString key() const;
    // The same rows and marks. A reload compares every row it keeps, so what
    // changes most (the marks and flags) is compared first.
    bool operator==(const ThreadItem &other) const;
};

inline size_t qHash(const ThreadItem::Id &id, size_t seed = 0) noexcept {
    return qHashMulti(seed, id.footer, id.folder, id.uid);
}

// Keyed by Id: a reload of hundreds of rows makes no key text.
using ThreadModel = framework::KeyedListModel<ThreadItem, ThreadItem::Id>;

class ThreadListView : public QListView {
    Q_OBJECT
public:
    static constexpr QRgb kArchiveGreen = 0xFF188038;
    static constexpr QRgb kTrashRed = 0xFFD93025;
    static constexpr double kSwipeShare = 0.35;  // of the row's width
    static constexpr int kPullToRefresh = 240;   // wheel units past the top
    static constexpr framework::Duration kLongPress{500};

    struct Handlers {
        std::function<void(const MailThread &)> tap;
        std::function<void(const MailThread &)> select;  // avatar tap and long press
        std::function<void(const MailThread &)> swipeArchive;
        std::function<void(const MailThread &)> swipeTrash;
        std::function<void()> refresh;
    };

    explicit ThreadListView(QWidget *parent = nullptr);
    ThreadModel &model() { return model_; }
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // The row being swiped and how far (for painting).
    std::optional<int> swipeRow() const { return swipeRow_; }
    int swipeDx() const { return swipeDx_; }
    // A photo of an address when one was fetched (else none; a fetch starts).
    QImage photoFor(const QString &address);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    const ThreadItem *itemAt(int row) const;
    static QCoro::Task<void> fetchPhoto(QPointer<ThreadListView> self, QString key, int width);
    void endSwipe(bool act);

    ThreadModel model_;
    Handlers handlers_;
    std::optional<int> pressRow_;
    QPoint pressPos_;
    bool dragging_ = false;
    bool longPressed_ = false;
    std::optional<int> swipeRow_;
    int swipeDx_ = 0;
    WheelPull pull_{kPullToRefresh};
    framework::Timer longPress_;
    QHash<QString, QImage> photos_;
    QSet<QString> asked_;
};

class ThreadDelegate : public QStyledItemDelegate {
public:
    explicit ThreadDelegate(ThreadListView *view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ThreadListView *view_;
};

} // namespace ormail_kit
