// The settings' about tab: the app and its version, the help wiki, the release
// history, the credits page and the updater's row.

#include "zelto/screens/settings/settings_screens.h"

#include "zelto/core/config.h"
#include "zelto/core/kit_instances.h"
#include "zelto/core/nav.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/settings/settings_rows.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"
#include "orvane_settings/settings_tabs.h"
#include "orvane_whats_new/orvane_whats_new_screen.h"
#include "orvane_whats_new/whats_new_strings.h"
#include "orvane_wiki/strings.h"
#include "orvane_wiki/ui.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

namespace zelto {

namespace {

// Builds the about page: a plain row with the app's name and version, then rows for the help wiki,
// the release history, the credits and the updater. The first three start their work as detached
// tasks on a click. The updater's row is the live one: it listens to the updater's state for its
// subtitle, and a click reads that state again to choose between installing and checking.
constexpr char32_t kAboutInfoIcon = 0xe0f9;
constexpr char32_t kWikiIcon = 0xe05f;
constexpr char32_t kHistoryIcon = 0xe1f5;
constexpr char32_t kCreditsIcon = 0xe0f2;
constexpr char32_t kUpdateIcon = 0xe145;

// Reads the "state" text out of the updater's JSON. A missing value, a non-object or a non-text
// field gives an empty string, which the callers treat like any state they don't know.
QString stateOf(const std::optional<Json> &state) {
    if (!state || !state->is_object()) return {};
    auto it = state->find("state");
    return it != state->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QString SettingsScreen::updateSubtitle(const std::optional<Json> &state) {
    const QString s = stateOf(state);
    if (s == QLatin1String("uptodate"))
        return zelto::tr("Você está na versão mais recente.", "最新バージョンです。", "You are on the latest version.");
    if (s == QLatin1String("error"))
        return zelto::tr("Não foi possível verificar agora.", "今は確認できませんでした。", "Could not check right now.");
    // Dereferencing is fine here: stateOf() gives a non-empty text only when the optional holds an
    // object.
    if (s == QLatin1String("ready") || s == QLatin1String("installing")) return DesktopUpdater::bannerText(*state);
    // Reached with no state yet and with any state not named above, so the row has a subtitle at
    // all times.
    return zelto::tr("O ZELTO se atualiza sozinho em segundo plano.", "ZELTOはバックグラウンドで自動更新されます。",
                     "ZELTO updates itself in the background.");
}

QString SettingsScreen::creditsAddress() { return AppConfig::chat(QStringLiteral("assets/chat-media/credits.html")); }

QWidget *SettingsScreen::_aboutTab() {
    // Guards the history row's click, which needs the screen itself and may run after it is gone.
    QPointer<SettingsScreen> self(this);
    auto *app = new QWidget;
    app->setObjectName(QStringLiteral("settings-about-app"));
    auto *line = new QHBoxLayout(app);
    line->setContentsMargins(14, 11, 14, 11);
    line->setSpacing(12);
    auto *icon = new QLabel(app);
    icon->setPixmap(lucideIcon(kAboutInfoIcon, palette::kSlate, 18).pixmap(18, 18));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new QLabel(QStringLiteral("ZELTO"), app);
    name->setFont(kitFont(14, QFont::DemiBold));
    texts->addWidget(name);
    // With version 2.4.0 and build 118 this reads "Version 2.4.0 (118) · Windows".
    auto *version = new QLabel(zelto::tr("Versão", "バージョン", "Version") + QLatin1Char(' ') + appVersion +
                                   QStringLiteral(" (") + appBuild + QStringLiteral(") · Windows"),
                               app);
    version->setObjectName(QStringLiteral("settings-about-version"));
    version->setFont(kitFont(11));
    version->setStyleSheet(QStringLiteral("color:#94A3B8;"));
    texts->addWidget(version);
    // The stretch gives the texts all the width the icon leaves.
    line->addLayout(texts, 1);

    // The wiki's row takes its texts from the wiki package, in the language that package resolves,
    // and not from tr(). The history row does likewise with its own package.
    const orvane_wiki::WikiStrings wikiTexts(wiki().resolveLanguage());
    // Created without a click action, because the handler needs the finished row to open the wiki
    // from; it is connected just below.
    auto *help = _navRow(kWikiIcon, wikiTexts.t(QStringLiteral("screen")), wikiTexts.t(QStringLiteral("tile_sub")), {});
    QPointer<SettingsNavRow> helpRow(help);
    // The row is also the connection's context, so the connection ends with it.
    QObject::connect(help, &QAbstractButton::clicked, help, [helpRow] {
        if (helpRow) framework::detach(orvane_wiki::OrvaneWikiNav::open(wiki(), helpRow), QStringLiteral("help wiki"));
    });
    help->setObjectName(QStringLiteral("settings-about-wiki"));

    const orvane_whats_new::WhatsNewStrings newTexts(whatsNew().resolveLanguage());
    // The subtitle's placeholder v is filled with the running version.
    auto *history = _navRow(kHistoryIcon, newTexts.t(QStringLiteral("screen")),
                            newTexts.t(QStringLiteral("current"), {{QStringLiteral("v"), appVersion}}), [self] {
                                if (self)
                                    framework::detach(orvane_whats_new::openHistory(whatsNew(), self),
                                                      QStringLiteral("release history"));
                            });
    history->setObjectName(QStringLiteral("settings-about-history"));

    // The click captures nothing, as the address comes from a static method, so it needs no guard
    // for the screen.
    auto *credits = _navRow(kCreditsIcon, zelto::tr("Créditos de GIFs e figurinhas", "GIF・スタンプのクレジット", "GIF & sticker credits"),
                            zelto::tr("Autores e licenças dos pacotes", "パックの作者とライセンス", "Pack authors and licenses"),
                            [] { framework::detach(Nav::openExternal(creditsAddress()), QStringLiteral("credits")); });
    credits->setObjectName(QStringLiteral("settings-about-credits"));

    // The subtitle given here is just the state at building time; the listener below keeps it
    // current.
    auto *update = _navRow(kUpdateIcon, zelto::tr("Verificar atualizações", "アップデートを確認", "Check for updates"),
                           updateSubtitle(DesktopUpdater::I().state().value()), [] {
                               DesktopUpdater &updater = DesktopUpdater::I();
                               // The state is read at the click, not when the row was built. A row
                               // made while the app was "uptodate" therefore installs if an update
                               // has become "ready" since; any other state starts a check.
                               if (stateOf(updater.state().value()) == QLatin1String("ready"))
                                   updater.installNow();
                               else
                                   framework::detach(updater.check(true), QStringLiteral("update check"));
                           });
    update->setObjectName(QStringLiteral("settings-about-update"));
    QPointer<SettingsNavRow> updateRow(update);
    // Listens on behalf of the row and changes only its subtitle, so the row and its click action
    // stay in place while the updater moves from state to state.
    DesktopUpdater::I().state().listen(update, [updateRow](const std::optional<Json> &state) {
        if (updateRow) updateRow->setSubtitle(updateSubtitle(state));
    });

    return new orvane_settings::OrvaneSettingsPage(
        {settingsCaption(zelto::tr("Sobre", "このアプリについて", "About")), settingsCard({app, help, history, credits, update})});
}

} // namespace zelto
