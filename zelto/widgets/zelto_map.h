#pragma once
// ZeltoMap: the app's one map view. It draws the base map (in precise mode
// Japan's pale map with the parcel and back-office overlays), accuracy
// circles and pins, frames its pins by itself, keeps moving pins in view
// until the user takes over the camera ("Re-center" brings it back), and can
// open itself on a full-screen page. Callers rebuild it with new inputs
// whenever their data changes (setInputs); that never recreates the camera.
//
// Object names for widget tests: "map-fullscreen", "loc-recenter", and on the
// full-screen page "map-fullscreen-close".

#include "zelto/widgets/map_scene.h"

#include "framework/clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGestureEvent;
class QToolButton;

namespace zelto {

class ZeltoMap : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<MapPin> pins;
        bool interactive = false;
        std::optional<int> height;
        QString fullscreenTitle;  // empty: no full-screen button
        std::optional<map::LatLng> focus;
    };

    explicit ZeltoMap(Inputs inputs, QWidget *parent = nullptr);
    ~ZeltoMap() override;

    // The caller's rebuild with new inputs (rules of a changed pin list,
    // following, a new focus).
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return in_; }
    // Rounds the view's corners (0: square); what lies outside shows the parent.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return cornerRadius_; }
    // The tiles of a fractional zoom drawn once; for tests.
    const map::TileLayersBuffer &tileBuffer() const { return tileBuffer_; }

    const map::Camera &camera() const { return camera_; }
    bool precise() const { return map::preciseMode(in_.pins); }
    bool ready() const { return ready_; }
    bool userMoved() const { return userMoved_; }
    bool attributionOpen() const { return attributionOpen_; }
    double maxZoom() const { return map::maxZoomFor(precise()); }

    // A user gesture moved the camera by `delta` screen pixels / zoomed by
    // `steps` around `anchor` (what the mouse, wheel and pinch handlers call).
    void gesturePan(QPointF delta);
    void gestureZoom(double steps, QPointF anchor);
    // Frames the pins again (the "Re-center" button).
    void recenter();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void becomeReady();
    void moveCamera(const map::Camera &to);
    void fit();
    void follow();
    void userMovedCamera();
    void updateControls();
    void openFullscreen();
    void flingStep();
    // Moves the camera to `zoom` keeping the point under `anchor` where it
    // was under `from` (wheel, pinch, double tap and double-tap drag).
    void zoomAround(const map::Camera &from, double zoom, QPointF anchor);
    map::SceneLook look() const;

    Inputs in_;
    map::Camera camera_;
    bool ready_ = false;
    QString pinIds_;
    bool userMoved_ = false;
    bool nudgeAfterPaint_ = false;
    bool attributionOpen_ = false;
    qreal cornerRadius_ = 0;
    std::optional<map::LatLng> lastFocus_;
    QToolButton *fullscreen_ = nullptr;
    QToolButton *recenter_ = nullptr;
    // drag and fling
    std::optional<QPointF> dragFrom_;
    bool dragged_ = false;
    QPointF velocity_;  // pixels per millisecond
    QElapsedTimer sinceMove_;
    framework::Timer fling_;
    // double tap: zooms in at the second release, unless the pointer was
    // dragged with the button still down, which zooms from the camera of the
    // second press (down zooms in, up zooms out)
    struct TapDrag {
        QPointF from;
        map::Camera camera;
        bool zooming = false;
    };
    std::optional<TapDrag> tapDrag_;
    QMetaObject::Connection tiles_;
    map::TileLayersBuffer tileBuffer_;
};

// The full-screen page of a map: a white top bar whose close button (or Esc)
// pops the page, over an interactive map of the given pins.
class FullscreenMap : public QWidget {
    Q_OBJECT
public:
    FullscreenMap(const QString &title, QList<MapPin> pins, QWidget *parent = nullptr);
    ZeltoMap *map() const { return map_; }
    void close();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ZeltoMap *map_ = nullptr;
};

} // namespace zelto
