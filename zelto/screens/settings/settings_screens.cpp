#include "zelto/screens/settings/settings_screens.h"

#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_push_switch.h"
#include "zelto/widgets/common.h"

#include <QBoxLayout>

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
    }
}

ProfileScreen::ProfileScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("profile-screen"), zelto::tr("Perfil", "プロフィール", "Profile"),
                        zelto::tr("Seu perfil.", "あなたのプロフィール。", "Your profile."), true, parent) {}

} // namespace zelto
