#pragma once
// The room's bar while messages are selected, and the dot beside each
// selectable message.
//
// SelectionHeader: 60 px, light blue with a thin blue bottom border and a
// faint shadow below: cancel, the count, and copy, download all and delete
// buttons (copy and download all only when given). Children: "selection-close",
// "selection-count", "selection-copy", "selection-download-all", "selection-delete".
//
// SelectDots: the dots' looks over time. A dot whose message is selected or
// unselected moves between its two looks over 120 ms on the framework clock.

#include "framework/clock.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace zelto {

class IconBtn;

// "1 selected", "n selected" in the current language.
QString selectionCountText(int count);

class SelectionHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    struct Actions {
        std::function<void()> onCancel;
        std::function<void()> onDelete;
        std::function<void()> onCopy;         // no button without it
        std::function<void()> onDownloadAll;  // no button without it
    };
    explicit SelectionHeader(QWidget *parent = nullptr);
    // Shows `count` with the buttons `actions` offers.
    void set(int count, Actions actions);
    int count() const { return count_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int count_ = 0;
    Actions actions_;
    QLabel *label_ = nullptr;
    IconBtn *copy_ = nullptr;
    IconBtn *download_ = nullptr;
    IconBtn *delete_ = nullptr;
};

// The 22 px selection dot centred at `centre` at `look` between its two looks:
// 0 white with a light grey ring, 1 filled blue with a blue ring and a white check.
void paintSelectDot(QPainter &p, QPointF centre, qreal look);

class SelectDots {
public:
    static constexpr framework::Duration kMove{120};
    // `repaint` runs on every frame while a dot moves.
    explicit SelectDots(std::function<void()> repaint);
    // The message `id` became selected (or unselected): its dot starts moving there.
    void changed(qint64 id, bool selected);
    // The look of the dot of `id` now (0 not selected .. 1 selected); `selected`
    // is where it stands when it is not moving.
    qreal look(qint64 id, bool selected) const;
    bool moving() const { return !moves_.isEmpty(); }
    // Every dot stands still at once (the selection ended).
    void settle();

private:
    struct Move {
        qreal from = 0;
        qreal to = 0;
        framework::TimePoint at{};
    };
    static qreal lookOf(const Move &m, framework::TimePoint now);
    void frame();

    std::function<void()> repaint_;
    QHash<qint64, Move> moves_;
    framework::Timer frame_;
};

} // namespace zelto
