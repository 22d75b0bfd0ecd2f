#pragma once
// The interactive viewer of one GLB model. The host hands it a loader of the
// file's bytes, a language ("pt", "jp", "en", "tl") and an identity key; the
// view loads when first shown and again whenever the key changes, parses in
// a background worker and draws with the software renderer. A later load
// always wins: whatever an earlier one delivers afterwards is dropped.
//
// The user turns the model by dragging, zooms with the wheel, a pinch or the
// buttons, and jumps to four preset views.

#include "orvane_sales_design_tv/glb/sdtv3d_model.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_camera.h"

#include "framework/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace orvane_sales_design_tv {

class Sdtv3dRenderer;
class Sdtv3dCanvas;

// Yields the bytes of the GLB file; a failure ends in the failed notice.
using Sdtv3dLoader = std::function<QCoro::Task<QByteArray>()>;

class Sdtv3dView : public QWidget {
    Q_OBJECT

public:
    enum class State { Loading, Ready, TooBig, Failed };

    static constexpr double kWheelIn = 1.12;
    static constexpr double kWheelOut = 0.8928571428571428;

    Sdtv3dView(Sdtv3dLoader loader, QString lang, QString key, QWidget *parent = nullptr);
    ~Sdtv3dView() override;

    // A rebuild by the host: a different key starts a new load; the same key keeps model and camera.
    void configure(Sdtv3dLoader loader, QString lang, QString key);

    State state() const { return state_; }
    const Sdtv3dCamera &camera() const { return *camera_; }
    std::shared_ptr<const Sdtv3dCamera> cameraObject() const { return camera_; }
    const Sdtv3dRenderer *renderer() const { return renderer_.get(); }
    const QString &lang() const { return lang_; }
    // This view's text for `key`.
    QString t(const QString &key) const;

    // The parse that runs in the worker.
    static Sdtv3dModel _parse(const QByteArray &bytes);

    // Pointer input, as the canvas delivers it (logical pixels).
    void gestureStarted();
    void dragBy(double dx, double dy);
    void pinchTo(double totalScale);
    void scrolled(double verticalDelta);
    void _zoom(double factor);
    // "iso", "front", "side" or "top".
    void _view(const QString &preset);
    void fit();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _start();
    static QCoro::Task<void> load(QPointer<Sdtv3dView> self, int generation, Sdtv3dLoader loader);
    void setCamera(Sdtv3dCamera camera);
    void rebuild();
    QWidget *_tools();
    QWidget *_pill();
    QWidget *_loading();
    QWidget *_notice(QChar icon, const QString &text);
    void layoutChildren();

    Sdtv3dLoader loader_;
    QString lang_;
    QString key_;
    bool started_ = false;
    int generation_ = 0;
    State state_ = State::Loading;
    std::shared_ptr<Sdtv3dRenderer> renderer_;
    std::shared_ptr<const Sdtv3dCamera> camera_;
    double pinchBaseZoom_ = 1;

    QWidget *body_ = nullptr;    // the loading screen or the notice
    Sdtv3dCanvas *canvas_ = nullptr;
    QWidget *tools_ = nullptr;
    QWidget *pill_ = nullptr;
    QWidget *spinner_ = nullptr;
    framework::Timer spin_;
};

} // namespace orvane_sales_design_tv
