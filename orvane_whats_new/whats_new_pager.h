#pragma once
// The release dialog's pages side by side with one on screen. A page change
// slides the strip over 260 ms on an ease-out cubic curve, stepped by the
// app's clock; a sideways drag (or a sideways wheel) moves to the
// neighbouring page and says so, so the dialog stores the new page.
//
// The strip's place is in pages: 1.5 is half way from the second page to
// the third.

#include "framework/tween.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace orvane_whats_new {

class WhatsNewPager : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kSlide{260};
    // A drag of this share of the width goes to the neighbouring page.
    static constexpr double kSwipeShare = 0.2;

    explicit WhatsNewPager(QWidget *parent = nullptr);

    void addPage(QWidget *page);
    int count() const { return int(pages_.size()); }
    int currentIndex() const { return index_; }
    QWidget *currentWidget() const { return widget(index_); }
    QWidget *widget(int index) const { return index >= 0 && index < pages_.size() ? pages_[index].data() : nullptr; }

    // Makes `index` the current page at once and slides the strip there.
    void setCurrentIndex(int index);
    double position() const { return slide_.value(); }
    bool sliding() const { return slide_.running(); }

signals:
    // The user dragged or scrolled to the page `index`.
    void swiped(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void place();
    void watch(QWidget *widget);
    void swipeTo(int index);

    QList<QPointer<QWidget>> pages_;
    int index_ = 0;
    framework::Tween slide_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    double pressPosition_ = 0;
    int wheelSum_ = 0;
};

} // namespace orvane_whats_new
