#pragma once
// The company's announcements ("screen:announcements"): the stored page
// first, then the fresh one; a search (400 ms after the last keystroke), the
// read and scope chips, and a grid of one, two or three columns whose cards
// are painted row by row, so only the rows on screen cost anything. A card
// opens the detail sheet and marks the announcement read. Reloads every
// 60 s while visible and when shown again (RetainedRefresh).
//
// Children for widget tests: "app-bar", "ann-web", "ann-spinner",
// "ann-error" (with "ann-retry"), "ann-saved" (the saved-data warning),
// "ann-head" with "ann-search" (QLineEdit) and the chips "ann-read-<value>"
// and "ann-scope-<value>", then "ann-cards" with "ann-empty" or the grid
// "ann-grid-<columns>" (a QListView whose rows hold AnnGridModel::kColumns
// cards each). A pull past the top of the head, the grid or the empty state
// reloads.

#include "zelto/core/models/json_read.h"
#include "zelto/screens/announcements/announcement_sheet.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QLineEdit;
class QListView;
class QStackedWidget;

namespace zelto {

class AnnouncementsState;
class IconBtn;
class QAppBar;
class RetainedRefresh;
class SavedDataWarning;
class TopPullRefresh;

// The grid's rows: `columns` announcements each.
class AnnGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AnnGridModel(QObject *parent = nullptr);
    void set(const QList<Json> &items, int columns);
    int columns() const { return columns_; }
    const QList<Json> &items() const { return items_; }
    // The announcement in `column` of grid row `row`, or null.
    const Json *at(int row, int column) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Json> items_;
    int columns_ = 1;
};

// Paints one grid row of cards, each as tall as the row's tallest.
class AnnCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kSide = 16;
    explicit AnnCardDelegate(const AnnouncementsState *state, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A card's own height at `width`.
    int cardHeight(const Json &item, int width) const;
    // The card rectangles of a row drawn in `row`.
    static QList<QRect> cells(const QRect &row, int columns);

private:
    int paintCard(QPainter *p, const QRect &card, const Json &item, bool draw) const;
    const AnnouncementsState *state_;
};

class AnnouncementsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementsScreen(const QString &label, QWidget *parent = nullptr);

    AnnouncementsState *state() const { return state_; }
    QListView *grid() const { return grid_; }
    AnnGridModel *model() const { return model_; }
    QAppBar *appBar() const { return bar_; }
    // Marks the announcement read and shows it in the sheet.
    void open(const Json &item);
    // The sheet shown now, if any.
    AnnouncementDetailSheet *sheet() const { return sheet_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildChips();
    void relayoutGrid();

    QString label_;
    AnnouncementsState *state_ = nullptr;
    RetainedRefresh *retained_ = nullptr;
    QAppBar *bar_ = nullptr;
    IconBtn *web_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *errorPage_ = nullptr;
    SavedDataWarning *saved_ = nullptr;
    QLineEdit *search_ = nullptr;
    QWidget *chips_ = nullptr;
    QWidget *empty_ = nullptr;
    QListView *grid_ = nullptr;
    AnnGridModel *model_ = nullptr;
    AnnCardDelegate *delegate_ = nullptr;
    TopPullRefresh *pull_ = nullptr;
    bool pulled_ = false;  // the grid's press became a pull: no tap
    QString chipsKey_;
    QPointer<AnnouncementDetailSheet> sheet_;
};

} // namespace zelto
