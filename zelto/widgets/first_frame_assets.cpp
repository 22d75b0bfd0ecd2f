#include "zelto/widgets/first_frame_assets.h"

#include "framework/workers.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

namespace zelto {

QCoro::Task<void> prepareFirstFrameAssets() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) co_return;
    auto preparing = QtConcurrent::run(framework::workers(), [] {
        // The icon font before the list is read: adding a font empties the
        // list, which would then be read twice.
        loadLucideFont();
        QFontDatabase::families();
        brandLogoImage();
    });
    co_await std::move(preparing);
}

} // namespace zelto
