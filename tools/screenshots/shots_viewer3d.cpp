// The 3D model viewer: loading, ready at its four presets, too big and failed.

#include "tools/screenshots/shots.h"

#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"
#include "tools/devserver/demo_models.h"

namespace shots {

// Photographs the model viewer at the second size of kSizes. Each view gets a coroutine that
// supplies its bytes, and the shot waits until the view has left its Loading state, except for the
// loading shot, whose coroutine sleeps on. One view serves all four presets, while each notice
// gets a view of its own.
void shootModelViewer(Shooter &shots) {
    using orvane_sales_design_tv::Sdtv3dView;
    const auto bytesOf = [](QByteArray bytes) {
        // The coroutine reads bytes from the lambda object, not from its own frame, so the lambda
        // has to stay alive until the body has run.
        return [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
    };
    const Size size = kSizes[1];
    {
        // A loader that does not answer while the shot is taken.
        Sdtv3dView view([]() -> QCoro::Task<QByteArray> {
            co_await framework::sleepFor(framework::Duration(3600000));
            co_return QByteArray();
        }, QStringLiteral("en"), QStringLiteral("glb:loading"));
        view.resize(size.width, size.height);
        view.show();
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&view, size, QStringLiteral("glb-viewer-loading"));
    }
    {
        Sdtv3dView view(bytesOf(*devserver::demoModel(QStringLiteral("part.glb"))), QStringLiteral("en"),
                        QStringLiteral("glb:part"));
        view.resize(size.width, size.height);
        view.show();
        // Waits for any state other than Loading, so a load that fails ends the wait too.
        pumpUntil([&] { return view.state() != Sdtv3dView::State::Loading; });
        for (const char *preset : {"iso", "front", "side", "top"}) {
            view._view(QString::fromLatin1(preset));
            // Gives the view 100 ms of events to redraw after the preset changes.
            pumpUntil([] { return false; }, 100ms);
            shots.shoot(&view, size, QStringLiteral("glb-viewer-") + QLatin1String(preset));
        }
    }
    const struct {
        const char *name;
        QByteArray bytes;
    } notices[] = {{"glb-viewer-too-big", *devserver::demoModel(QStringLiteral("huge.glb"))},
                   {"glb-viewer-failed", QByteArray("glTF, but not really")}};
    for (const auto &n : notices) {
        Sdtv3dView view(bytesOf(n.bytes), QStringLiteral("en"), QString::fromLatin1(n.name));
        view.resize(size.width, size.height);
        view.show();
        pumpUntil([&] { return view.state() != Sdtv3dView::State::Loading; });
        pumpUntil([] { return false; }, 100ms);
        shots.shoot(&view, size, QString::fromLatin1(n.name));
    }
}

} // namespace shots
