#pragma once
// What was shared in a conversation: the underlined tab bar of the info
// screen, the Media grid (images and videos), the Files list (every other
// attachment) and the Links list, the sheet of actions on a link, and how
// their items are read. The grid and the lists are list views with painting
// delegates: a cell's picture is fetched and decoded only when the cell is
// drawn, at the cell's width.
//
// Object names for widget tests: "underline-tabs" (cells "underline-tab-<i>"),
// "shared-media-grid", "shared-files-list", "shared-links-list",
// "link-sheet-open", "link-sheet-copy".

#include "framework/clock.h"
#include "zelto/core/models/json_read.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zelto {

// ---- reading the answers

// The attachments of a "conversation_media" answer: the map entries of
// "items", without stickers, GIFs, emoji and pack media.
QList<Json> sharedItemsOf(const Json &answer);
// The links of a "conversation_links" answer: the map entries of "items".
QList<Json> sharedLinksOf(const Json &answer);
// Images and videos ("attachment_kind" beginning so, any case) go to Media.
bool isVisualItem(const Json &item);
// The host of `url` without a leading "www.", or the whole text when it has no host.
QString linkTitle(const QString &url);
// The second line of a file row: the size (when above 0) and the short date, joined by " · ".
QString fileDetail(const Json &item);
// The address an item opens: its download address when `download` and it
// has one, else its attachment address; empty when it has none.
QString attachmentAddress(const Json &item, bool download);

// One cell per label, of equal widths, upper case; the selected one blue
// and underlined.
class UnderlineTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    UnderlineTabs(QStringList labels, int selected, std::function<void(int)> onTap, QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return selected_; }
    const QStringList &labels() const { return labels_; }
    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList labels_;
    int selected_;
    std::function<void(int)> onTap_;
};

// The items of a grid or list, in server order.
class SharedItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SharedItemsModel(QList<Json> items, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const Json &item(int row) const { return items_[row]; }

private:
    QList<Json> items_;
};

// The Media grid: three square columns, 4 px apart and from the edges.
class SharedMediaGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kGap = 4;

    SharedMediaGrid(QList<Json> items, std::function<void(const Json &)> onOpen, QWidget *parent = nullptr);
    // The side of a cell at the current width.
    int cellSide() const;
    // The picture of a row when it is decoded; a request for it otherwise.
    const QImage *picture(int row);
    bool failed(int row) const { return failed_.contains(row); }
    bool isVideo(int row) const;
    const Json &item(int row) const { return model_->item(row); }
    // Pictures fetched so far (a test sees that only drawn cells were).
    int requested() const { return int(pending_.size() + pictures_.size() + failed_.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Cell {
        bool video = false;
        bool resolved = false;  // the addresses are read when the cell is first drawn
        QString full, preview;
    };
    QCoro::Task<void> fetch(int row, Cell cell, int width);
    void layoutCells();

    SharedItemsModel *model_;
    QList<Cell> cells_;
    QHash<int, QImage> pictures_;
    QSet<int> pending_, failed_;
};

// The Files or Links list: one painted row per item; a tap opens, a long
// press (or the context menu) runs `onLongPress`.
class SharedRowList : public QListView {
    Q_OBJECT
public:
    enum class Kind { Files, Links };

    SharedRowList(Kind kind, QList<Json> items, std::function<void(const Json &)> onTap,
                  std::function<void(const Json &)> onLongPress = {}, QWidget *parent = nullptr);
    Kind kind() const { return kind_; }
    const Json &item(int row) const { return model_->item(row); }

protected:
    bool viewportEvent(QEvent *event) override;

private:
    Kind kind_;
    SharedItemsModel *model_;
    std::function<void(const Json &)> onLongPress_;
    int pressedRow_ = -1;
    bool longPressed_ = false;
    framework::Timer press_;
};

// The sheet of a link: the address, "Open link" and "Copy link".
QCoro::Task<void> showLinkSheet(QWidget *context, QString url);

} // namespace zelto
