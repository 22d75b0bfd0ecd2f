#include "zelto/desktop/desktop_updater.h"

#include "zelto/core/tr.h"

#include "framework/clock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace zelto {

DesktopUpdater &DesktopUpdater::I() {
    static DesktopUpdater updater;
    return updater;
}

QString DesktopUpdater::bannerText(const Json &state) {
    const QString kind = asStr(json_fields::at(state, "state"));
    if (kind == u"ready") {
        const QString v = asStr(json_fields::at(state, "version"));
        return zelto::tr(QStringLiteral("ZELTO %1 pronto — reinicie para atualizar"),
                         QStringLiteral("ZELTO %1 の準備ができました。再起動して更新"),
                         QStringLiteral("ZELTO %1 is ready — restart to update"))
            .arg(v);
    }
    if (kind == u"installing")
        return zelto::tr(QStringLiteral("Atualizando o ZELTO…"), QStringLiteral("ZELTOを更新しています…"),
                         QStringLiteral("Updating ZELTO…"));
    return {};
}

void DesktopUpdater::installNow() {
    const std::optional<Json> current = state_.value();
    if (!current || asStr(json_fields::at(*current, "state")) != u"ready") return;
    const QString path = asStr(json_fields::at(*current, "path"));
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        state_.set(Json{{"state", "error"}, {"message", "installer missing"}});
        return;
    }
    state_.set(Json{{"state", "installing"}});
    if (!QProcess::startDetached(path, {QStringLiteral("/P"), QStringLiteral("/R"), QStringLiteral("/UPDATE")})) {
        state_.set(Json{{"state", "error"}, {"message", "the installer did not start"}});
        return;
    }
    framework::Clock::I().schedule(kQuitDelay, [] { QCoreApplication::quit(); });
}

} // namespace zelto
