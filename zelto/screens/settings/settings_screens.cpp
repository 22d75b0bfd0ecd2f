#include "zelto/screens/settings/settings_screens.h"

#include "zelto/l10n/tr.h"

namespace zelto {

SettingsScreen::SettingsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("settings-screen"), zelto::tr("Configurações", "設定", "Settings"),
                        zelto::tr("As configurações do aplicativo.", "アプリの設定。", "The app's settings."), true,
                        parent) {}

ProfileScreen::ProfileScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("profile-screen"), zelto::tr("Perfil", "プロフィール", "Profile"),
                        zelto::tr("Seu perfil.", "あなたのプロフィール。", "Your profile."), true, parent) {}

} // namespace zelto
