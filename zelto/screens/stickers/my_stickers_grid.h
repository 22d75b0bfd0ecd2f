#pragma once
// The user's own stickers where they are used: the "Mine" page of the
// composer's sticker panel (MyStickersGrid), the sheet that orders and
// deletes them (showMyStickersManager), both reading MyStickersStore so that
// grid, manager and editor always agree.
//
// The grid: a status line (the count and the quota, or the last list error
// in red), a spinner while the list loads, "Organize" from two stickers on,
// then the create tile and one tile per sticker. A tap sends the sticker and
// runs the after-send action; a long press or a right click opens its menu
// (send, move to front, delete). Every time the grid is shown it asks the
// store for a fresh list.
//
// Object names: "my-stickers-grid", "my-stickers-status",
// "my-stickers-manage", "my-stickers-create", "my-sticker-" + id; the
// manager: "my-stickers-manager", "my-stickers-manager-close",
// "my-sticker-row-" + id, "my-sticker-delete-" + id, "my-sticker-handle-" + id.

#include "zelto/core/models/message_parts.h"

#include "framework/clock.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelto {

class Spinner;

// A square tile of the grid: a tap, and a long press or right click.
class MyStickerTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit MyStickerTile(QWidget *parent = nullptr);
    std::function<void()> onTap;
    std::function<void()> onMenu;
    static constexpr framework::Duration kLongPress{500};

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

public:
    // Painted as the create tile: a plus above "Create".
    bool createTile = false;

private:
    framework::Timer longPress_;
    bool longPressed_ = false;
};

class MyStickersGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTile = 92;
    static constexpr int kTileGap = 8;

    explicit MyStickersGrid(qint64 conversationId, std::function<void()> onClose = {}, QWidget *parent = nullptr);
    qint64 conversationId() const { return conversationId_; }

    // Sends `sticker` to the conversation, then runs the after-send action.
    void send(const MediaItem &sticker);
    // The sticker's menu and what is chosen in it.
    QCoro::Task<void> openMenu(MediaItem sticker);
    // The create tile's tap.
    QCoro::Task<void> create();
    // Whether the create tile takes taps now.
    bool createEnabled() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeTiles();

    qint64 conversationId_;
    std::function<void()> onClose_;
    QLabel *status_ = nullptr;
    Spinner *spinner_ = nullptr;
    QPushButton *manage_ = nullptr;
    QWidget *tiles_ = nullptr;
    QList<MyStickerTile *> tileList_;
    QList<MediaItem> shown_;
    bool builtOnce_ = false;
};

// The sheet that orders and deletes the user's stickers; ends when it closes.
QCoro::Task<void> showMyStickersManager(QWidget *context);

// The manager's content, for the sheet and for tests.
class MyStickersManager : public QWidget {
    Q_OBJECT
public:
    explicit MyStickersManager(QWidget *parent = nullptr);
    // The drop of a drag: the sticker at `from` goes to `to`, counted in the
    // list without it, and the new order is stored.
    QCoro::Task<void> drop(int from, int to);
    QCoro::Task<void> remove(MediaItem sticker);
    // The row being dragged, or -1.
    int dragging() const { return dragFrom_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    int rowAt(int y) const;

    QVBoxLayout *rows_ = nullptr;
    QWidget *list_ = nullptr;
    QList<QWidget *> rowWidgets_;
    QList<MediaItem> shown_;
    int dragFrom_ = -1;
    int dragStartY_ = 0;
    int dropAt_ = -1;
    QWidget *dropMarker_ = nullptr;
};

} // namespace zelto
