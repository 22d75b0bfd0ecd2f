#pragma once
// The purchase-request board ("screen:my_purchases") on the surface colour:
// the own and team tabs, the stage, case and date filters, the debounced
// search, the painted rows of one server page with a pager, and the chosen
// request beside the list from 900 px (PurchaseDetail) or on its own screen
// below. A user who has not identified with the staff badge sees only the
// badge notice. What it shows lives in PurchaseBoardState.
//
// Children for widget tests: "purchases-screen", the app bar's
// "purchases-back" and "purchases-refresh", the chips "purchases-mine" and
// "purchases-team", "purchases-search" (QLineEdit), the pickers
// "purchases-stage-<filter>" and "purchases-case-<filter>" (QComboBox),
// "purchases-from", "purchases-to", "purchases-clear", "purchases-progress",
// "purchases-error" with "purchases-retry", "purchases-rows" (which a pull
// from the top reloads) holding "purchases-list" (QListView; each
// row's key "purchase-row-<id>" is its KeyRole) or "purchases-empty", "purchases-previous",
// "purchases-next", "purchases-pages", "purchases-badge-required",
// "purchases-side" (the right pane) with "purchases-sub" or a PurchaseDetail.

#include "zelto/core/models/json_read.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace zelto {

class IconBtn;
class PurchaseBoardState;
class PurchaseDetail;
class QAppBar;
class TopPullRefresh;

class MyPurchasesScreen : public QWidget {
    Q_OBJECT
public:
    class Board;
    explicit MyPurchasesScreen(QWidget *parent = nullptr);
    Board *board() const { return board_; }

private:
    Board *board_ = nullptr;
};

// The rows of the current page.
class PurchaseRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, KeyRole };
    explicit PurchaseRowsModel(QObject *parent = nullptr);
    void setRows(const QList<Json> &rows);
    const QList<Json> &rows() const { return rows_; }
    // The row keyed "purchase-row-<id>", or an invalid index.
    QModelIndex indexOfKey(const QString &key) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Json> rows_;
};

// Paints a row: the photo square, "#id · title", quantity, requester and
// case, and the stage with the expected arrival in a 130 px column.
class PurchaseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kPhoto = 36;
    static constexpr int kTrailing = 130;

    explicit PurchaseRowDelegate(PurchaseBoardState *state, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The photo of `photo` once fetched (null while not there or failed).
    QImage photo(const QString &photo) const { return photos_.value(photo); }

signals:
    void photoArrived();

private:
    void fetch(const QString &photo) const;

    PurchaseBoardState *state_;
    mutable QHash<QString, QImage> photos_;
    mutable QSet<QString> asked_;
};

class MyPurchasesScreen::Board : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    static constexpr int kListWidth = 460;

    explicit Board(QWidget *parent = nullptr);
    PurchaseBoardState *state() const { return state_; }
    PurchaseRowsModel *model() const { return model_; }
    QListView *list() const { return list_; }
    QAppBar *appBar() const { return bar_; }
    // The detail shown beside the list, if any.
    PurchaseDetail *sideDetail() const;
    // Opens the date picker for the from (true) or to date.
    void pickDate(bool from);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshFilters();
    void refreshSide();
    void layoutPanes();
    void push(const Json &item, const Json &labels);
    QString dateText(bool from) const;

    PurchaseBoardState *state_ = nullptr;
    PurchaseRowsModel *model_ = nullptr;
    PurchaseRowDelegate *delegate_ = nullptr;
    QAppBar *bar_ = nullptr;
    IconBtn *back_ = nullptr;
    IconBtn *refresh_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QLabel *notice_ = nullptr;
    QWidget *column_ = nullptr;
    QWidget *rule_ = nullptr;
    QWidget *side_ = nullptr;
    QPushButton *mine_ = nullptr;
    QPushButton *team_ = nullptr;
    QLineEdit *search_ = nullptr;
    QComboBox *stage_ = nullptr;
    QComboBox *case_ = nullptr;
    QPushButton *from_ = nullptr;
    QPushButton *to_ = nullptr;
    QPushButton *clear_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QWidget *errorBox_ = nullptr;
    QLabel *errorText_ = nullptr;
    QListView *list_ = nullptr;
    QLabel *empty_ = nullptr;
    QWidget *pager_ = nullptr;
    IconBtn *previous_ = nullptr;
    IconBtn *next_ = nullptr;
    QLabel *pages_ = nullptr;
    TopPullRefresh *pull_ = nullptr;
    bool pulled_ = false;  // the list's press became a pull: no tap
    QString sideKey_;
    bool filling_ = false;
};

} // namespace zelto
