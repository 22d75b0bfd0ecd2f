#include "zelto/screens/settings/settings_screens.h"

#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/location/location_settings_screen.h"
#include "zelto/screens/stories/story_push_switch.h"
#include "zelto/widgets/common.h"

#include "framework/task.h"

#include <QBoxLayout>
#include <QPushButton>

namespace zelto {

SettingsScreen::SettingsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("settings-screen"), zelto::tr("Configurações", "設定", "Settings"),
                        zelto::tr("As configurações do aplicativo.", "アプリの設定。", "The app's settings."), true,
                        parent) {
    // The story notification switch lives here until the notification
    // settings page exists.
    if (auto *column = qobject_cast<QBoxLayout *>(layout())) {
        column->insertWidget(1, new SectionLabel(zelto::tr("Stories", "ストーリー", "Stories"), nullptr, QMargins(16, 16, 16, 6), this));
        column->insertWidget(2, new StoryPushSwitchCard(this));
        // The privacy row of the own connection-location page.
        auto *location = new QPushButton(zelto::tr("Localização de conexão", "接続位置の記録", "Connection location"));
        location->setObjectName(QStringLiteral("settings-connection-location"));
        location->setFlat(true);
        location->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:12px 16px;background:white;}"));
        QObject::connect(location, &QPushButton::clicked, this, [this] {
            framework::detach(Nav::push(this, new LocationSettingsScreen(), QStringLiteral("location_settings")),
                              QStringLiteral("location settings"));
        });
        column->insertWidget(3, new SectionLabel(zelto::tr("Privacidade", "プライバシー", "Privacy"), nullptr,
                                                 QMargins(16, 16, 16, 6), this));
        column->insertWidget(4, location);
    }
}

ProfileScreen::ProfileScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("profile-screen"), zelto::tr("Perfil", "プロフィール", "Profile"),
                        zelto::tr("Seu perfil.", "あなたのプロフィール。", "Your profile."), true, parent) {}

} // namespace zelto
