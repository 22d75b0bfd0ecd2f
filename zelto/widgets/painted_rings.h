#pragma once
// Moves the avatar rings that a painted surface (a list viewport) draws
// itself. `shown` gives the rings on the surface now: each face's rectangle
// in the surface and its ring id. While there is one, the surface is shown
// in a window that is not minimised and motion is not reduced, it holds the
// ring clock, and each tick repaints every ring's region at once: the ring
// around the face with the face's outer two pixels (a painted ring lies over
// the face's antialiased edge), never the rest of the face. Small
// decorations move on the clock's pulse. The owner calls changed() when
// what the surface shows may have changed (scrolled, new rows, new rings).

#include "zelto/widgets/coalesced_call.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace zelto {

class PaintedRings : public QObject {
public:
    struct Shown {
        QRect face;
        QString ring;
    };
    PaintedRings(QWidget *surface, std::function<std::vector<Shown>()> shown);
    ~PaintedRings() override;

    void changed();
    bool animating() const { return animating_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void repaint(bool pulse);

    QPointer<QWidget> surface_;
    QPointer<QWidget> window_;
    std::function<std::vector<Shown>()> shown_;
    bool animating_ = false;
    // Later, once the change has taken effect (a list told it is hidden is
    // not hidden yet), and once for a burst of changes.
    CoalescedCall syncSoon_{this, [this] { sync(); }};
};

} // namespace zelto
