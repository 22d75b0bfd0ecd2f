// The settings' general tab: the office kept in the background, automatic
// translation, the global reply mode, the muted conversations and the window.

#include "zelto/screens/settings/settings_screens.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/office_preferences.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/desktop/desktop_startup.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/settings/settings_rows.h"
#include "zelto/screens/stories/story_push_switch.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"
#include "orvane_lang_picker/picker.h"
#include "orvane_settings/settings_tabs.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace zelto {

namespace {

// Builds the general settings page from cards that redraw themselves. A card is a holder made by
// rebuildingHolder(): its builder reads the current preferences and creates the widgets, a click
// writes to the preference store, and the store's notice makes the holder build its content again.
// The widgets therefore keep no settings of their own. A new holder is empty, so each card sets up
// its listeners and then calls its rebuild function once.
constexpr char32_t kMinimizeIcon = 0xe11b;
constexpr char32_t kMaximizeIcon = 0xe113;
constexpr char32_t kUnmuteIcon = 0xe059;
constexpr char32_t kLockIcon = 0xe10b;

// A holder whose content `build` makes again on every call of the returned function.
std::pair<QWidget *, std::function<void()>> rebuildingHolder(const QString &name, std::function<QWidget *()> build) {
    // The holder stays the same widget for its whole life, so it can sit in the page's layout and
    // own the listeners while its content comes and goes.
    auto *holder = new QWidget;
    holder->setObjectName(name);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Keeps the layout as a plain pointer, so it may be called only while the holder exists. That
    // is why the callers tie their listeners to the holder.
    auto rebuild = [box, build = std::move(build)] {
        // Taking an item out of a layout hands over the item, which is deleted here, but not its
        // widget, which would stay visible under the holder. The widget goes to retireWidget()
        // instead of being deleted on the spot, since a rebuild may be set off by a control inside
        // it that is still handling its click.
        while (QLayoutItem *item = box->takeAt(0)) {
            if (QWidget *w = item->widget()) retireWidget(w);
            delete item;
        }
        // The layout makes the new content a child of the holder, so the two are destroyed
        // together.
        box->addWidget(build());
    };
    return {holder, rebuild};
}

// The office switch's title and subtitle for the server language code.
std::pair<QString, QString> officeTexts(const QString &apiLang) {
    // The keys are the server's codes, where Japanese is "jp"; the translation picker further down
    // uses "ja". Mixing them up would show the English texts to a Japanese user.
    static const QHash<QString, std::pair<const char *, const char *>> table{
        {"pt", {"Office em segundo plano", "Mantém o Office pronto ao mudar de aba."}},
        {"jp", {"オフィスをバックグラウンドで維持", "タブを切り替えてもオフィスを維持します。"}},
        {"en", {"Office in the background", "Keeps Office ready when switching tabs."}},
        {"tl", {"Office sa background", "Pinananatiling handa ang Office kapag lumilipat ng tab."}},
        {"zh", {"在后台保持Office", "切换标签时保持Office就绪。"}},
        {"vi", {"Giữ Office chạy nền", "Giữ Office sẵn sàng khi chuyển thẻ."}},
        {"es", {"Office en segundo plano", "Mantiene Office listo al cambiar de pestaña."}},
    };
    // A code without a row, such as "fr", gets the English texts.
    const auto row = table.value(apiLang, table.value(QStringLiteral("en")));
    return {QString::fromUtf8(row.first), QString::fromUtf8(row.second)};
}

bool menuHasOffice() {
    // Until the menu is loaded the answer is no, and the page is then built without the office
    // switch.
    const std::optional<WorkspaceMenu> &menu = MenuStore::I().menu().value();
    if (!menu) return false;
    for (const MenuSection &section : menu->sections)
        for (const MenuItemData &item : section.items)
            if (item.target == QLatin1String("screen:office")) return true;
    return false;
}

// Runs a save in the background and shows its message if it brings one; nullopt means there is
// nothing to report.
void toastError(QCoro::Task<std::optional<QString>> save, const QString &what) {
    // The task is a parameter of the inner coroutine and not a capture. Parameters move into the
    // coroutine's frame, while captures would die with the temporary lambda as soon as this
    // statement ends, with the save still running.
    framework::detach(
        [](QCoro::Task<std::optional<QString>> save) -> QCoro::Task<void> {
            const std::optional<QString> error = co_await std::move(save);
            if (error) toast(*error);
        }(std::move(save)),
        what);
}

} // namespace

QWidget *SettingsScreen::_generalTab() {
    QList<QWidget *> children;
    // Asked once, while the page is built; a menu that changes later doesn't add or remove the
    // switch on this page.
    if (menuHasOffice()) {
        auto [holder, rebuild] = rebuildingHolder(QStringLiteral("settings-office"), [] {
            const auto [title, subtitle] = officeTexts(AppLang::apiLang());
            auto *row = new SettingsSwitchRow(title, subtitle, OfficePreferences::background().value(), [](bool v) {
                framework::detach(OfficePreferences::setBackground(v), QStringLiteral("office background"));
            });
            row->setObjectName(QStringLiteral("settings-office-switch"));
            return static_cast<QWidget *>(row);
        });
        // The switch is rebuilt from the stored preference, so it also follows a change made
        // elsewhere.
        OfficePreferences::background().listen(holder, [rebuild](bool) { rebuild(); });
        // The holder starts empty and the listener waits for a change, so the first content is
        // made by hand.
        rebuild();
        children << holder;
    }
    children << settingsCaption(zelto::tr("Tradução", "翻訳", "Translation")) << _translationCard()
             << settingsCaption(zelto::tr("Modo de resposta", "返信モード", "Reply mode")) << _replyModeCard()
             << settingsCaption(zelto::tr("Conversas silenciadas", "ミュート中の会話", "Muted conversations")) << _mutedCard()
             << settingsCaption(zelto::tr("Janela", "ウィンドウ", "Window")) << _windowCard();
    return new orvane_settings::OrvaneSettingsPage(children);
}

QWidget *SettingsScreen::_translationCard() {
    auto [holder, rebuild] = rebuildingHolder(QStringLiteral("settings-translation"), [] {
        TranslationPrefs &prefs = TranslationPrefs::I();
        auto *toggle = new SettingsSwitchRow(
            zelto::tr("Traduzir automaticamente mensagens em outro idioma", "他の言語のメッセージを自動で翻訳",
                      "Automatically translate messages in another language"),
            zelto::tr("A tradução aparece logo abaixo da mensagem original, sem tocar. Dá para mudar em cada conversa (文A no "
                      "topo da conversa).",
                      "翻訳は原文のすぐ下に自動で表示されます。会話ごとに変更できます（会話上部の文A）。",
                      "The translation shows right under the original, no tap needed. Each conversation can override it "
                      "(文A at the top of the conversation)."),
            prefs.globalAuto(), [](bool v) {
                // Fills just the field this switch is about; the picker below does the same with
                // the target language, so neither save states a value for the other's setting.
                GlobalTranslationChange change;
                change.autoTranslate = v;
                toastError(TranslationPrefs::I().saveGlobal(change), QStringLiteral("auto translation"));
            });
        toggle->setObjectName(QStringLiteral("global-auto-translate"));
        QList<QWidget *> rows{toggle};
        // A target language matters only while automatic translation is on. Turning the switch
        // changes the preference, and the rebuild that follows adds or drops the picker.
        if (prefs.globalAuto()) {
            orvane_lang_picker::OrvaneLangPicker::Options options;
            options.value = prefs.globalTargetLang();
            // The empty code means the app's own language and has no language name, so it gets its
            // label separately below.
            options.codes = {QString(), QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en")};
            options.onChanged = [](const QString &code) {
                GlobalTranslationChange change;
                change.targetLang = code;
                toastError(TranslationPrefs::I().saveGlobal(change), QStringLiteral("translation target"));
            };
            options.label = zelto::tr("Traduzir para", "翻訳先", "Translate to");
            options.labels = {{QString(), zelto::tr("Meu idioma (o do app)", "自分の言語（アプリの言語）", "My language (the app's)")}};
            options.expand = true;
            options.flagSize = 22;
            auto *picker = new orvane_lang_picker::OrvaneLangPicker(options);
            picker->setObjectName(QStringLiteral("settings-translation-target"));
            // A settings card takes whole rows, so this wrapper gives the picker the margins of
            // one.
            auto *box = new QWidget;
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(14, 8, 14, 10);
            row->addWidget(picker);
            rows << box;
        }
        return settingsCard(rows);
    });
    // The number passed along is ignored, since the builder reads the preferences afresh.
    TranslationPrefs::I().changes().listen(holder, [rebuild](std::uint64_t) { rebuild(); });
    rebuild();
    return holder;
}

QWidget *SettingsScreen::_replyModeCard() {
    auto [holder, rebuild] = rebuildingHolder(QStringLiteral("settings-reply-mode"), [] {
        ReplyModePrefs &prefs = ReplyModePrefs::I();
        auto *note = settingsNote(zelto::tr(
            "Vale para todas as conversas. Em cada conversa dá para escolher outro modo (seletor ao lado do campo), inclusive "
            "o Agente de IA onde ele é permitido.",
            "すべての会話に適用されます。会話ごとに別のモードを選べます（入力欄の横のボタン）。許可されている会話では AI "
            "エージェントも選べます。",
            "Applies to every conversation. Each conversation can pick another mode (button next to the message field), "
            "including the AI agent where it is allowed."));
        note->setObjectName(QStringLiteral("reply-mode-global"));
        // Captures nothing and is copied into the rows' click actions, so it can be used long
        // after this builder has returned.
        auto set = [](ReplyMode mode) { toastError(ReplyModePrefs::I().setGlobal(mode), QStringLiteral("reply mode")); };
        // The mark follows the stored mode and not the click, so what is selected is what the
        // preferences hold at the rebuild.
        auto *manual = _radioRow(replyModeLabel(ReplyMode::manual), replyModeDescription(ReplyMode::manual),
                                 prefs.globalMode() == ReplyMode::manual, [set] { set(ReplyMode::manual); });
        manual->setObjectName(QStringLiteral("reply-mode-manual"));
        QWidget *suggest = nullptr;
        // Without the server the suggest mode stays in the list, as a disabled row with a lock and
        // the reason, so users learn that it exists. If it is the stored mode at that moment,
        // neither row is marked as chosen.
        if (prefs.serverReady()) {
            suggest = _radioRow(replyModeLabel(ReplyMode::suggest), replyModeDescription(ReplyMode::suggest),
                                prefs.globalMode() == ReplyMode::suggest, [set] { set(ReplyMode::suggest); });
        } else {
            auto *row = new SettingsNavRow({kLockIcon, replyModeLabel(ReplyMode::suggest),
                                            replyModeReasonText(QStringLiteral("server")), {}, false, false, nullptr});
            row->setEnabled(false);
            suggest = row;
        }
        // Both forms of the row carry the same name, so looking it up works whichever was built.
        suggest->setObjectName(QStringLiteral("reply-mode-suggest"));
        return settingsCard({note, manual, suggest});
    });
    // Also swaps the locked row for the selectable one when a notice comes after the server has
    // become ready.
    ReplyModePrefs::I().changes().listen(holder, [rebuild](std::uint64_t) { rebuild(); });
    rebuild();
    return holder;
}

// Lists the muted conversations from two sources: the controller's set of ids, and the
// conversations that carry the muted flag themselves.
QWidget *SettingsScreen::_mutedCard() {
    auto [holder, rebuild] = rebuildingHolder(QStringLiteral("settings-muted"), [] {
        ChatController &chat = ChatController::I();
        QList<qint64> ids = chat.mutedIds.value().values();
        // A QSet has no fixed order, so without sorting the rows could change places from one
        // rebuild to the next.
        std::sort(ids.begin(), ids.end());
        // Adds flagged conversations the set doesn't hold, after the sorted ones; the contains
        // test keeps an id from appearing twice. With the ids 42 and 7 in the set and
        // conversations 7 and 15 flagged, the rows are 7, 42, 15.
        for (const Conversation &c : chat.conversations.value())
            if (c.muted && !ids.contains(c.id)) ids << c.id;
        if (ids.isEmpty()) {
            auto *none = settingsNote(zelto::tr("Nenhuma conversa silenciada.", "ミュート中の会話はありません。", "No muted conversations."));
            none->setObjectName(QStringLiteral("settings-muted-none"));
            return settingsCard({none});
        }
        QList<QWidget *> rows;
        for (const qint64 id : ids) rows << _mutedRow(id);
        return settingsCard(rows);
    });
    // Both sources are listened to. The conversations also supply the names and pictures, so a
    // conversation that arrives later turns a numbered row into a named one.
    ChatController::I().mutedIds.listen(holder, [rebuild](const QSet<qint64> &) { rebuild(); });
    ChatController::I().conversations.listen(holder, [rebuild](const QList<Conversation> &) { rebuild(); });
    rebuild();
    return holder;
}

QWidget *SettingsScreen::_mutedRow(qint64 id) {
    // May be empty, as an id can be muted without its conversation being known here. The row is
    // built all the same, so it can still be unmuted.
    const std::optional<Conversation> conversation = ChatController::I().conversation(id);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("settings-muted-%1").arg(id));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 10, 8);
    line->setSpacing(10);
    QString name = conversation ? conversation->displayName().trimmed() : QString();
    // Covers an unknown conversation as well as one with a blank name, for example "Conversation
    // #42".
    if (name.isEmpty()) name = zelto::tr("Conversa #", "会話 #", "Conversation #") + QString::number(id);
    Avatar::Fields avatar;
    avatar.url = conversation ? conversation->avatarUrl() : QString();
    avatar.name = name;
    // The seed is the group's id with a prefix, the other person's id, or the name when neither is
    // known. The "g:" keeps group 42 and person 42 from sharing a seed.
    if (conversation && conversation->isGroup())
        avatar.seed = Json(QStringLiteral("g:%1").arg(id).toStdString());
    else if (conversation && conversation->otherUser)
        avatar.seed = Json(conversation->otherUser->id);
    else
        avatar.seed = Json(name.toStdString());
    avatar.size = AvatarSize::sm;
    line->addWidget(new Avatar(avatar, row));
    auto *label = new ElidedLabel(name, row);
    label->setObjectName(QStringLiteral("settings-muted-name"));
    label->setFont(kitFont(14, QFont::Medium));
    // The label takes the spare width, which pushes the button to the right edge.
    line->addWidget(label, 1);
    auto *unmute = new QPushButton(zelto::tr("Reativar", "オンにする", "Unmute"), row);
    unmute->setObjectName(QStringLiteral("settings-unmute"));
    unmute->setIcon(lucideIcon(kUnmuteIcon, palette::kSlate, 16));
    unmute->setFlat(true);
    unmute->setCursor(Qt::PointingHandCursor);
    // Captures the id alone, so the task doesn't depend on the row. The row isn't removed here; it
    // goes when the muted ids or the conversations change and the card is rebuilt.
    QObject::connect(unmute, &QPushButton::clicked, row,
                     [id] { framework::detach(ChatController::I().setMuted(id, false), QStringLiteral("unmute")); });
    line->addWidget(unmute);
    return row;
}

QWidget *SettingsScreen::_windowCard() {
    auto [holder, rebuild] = rebuildingHolder(QStringLiteral("settings-window"), [] {
        // A holder inside the holder: a change in the start-up settings rebuilds just these two
        // switches, not the whole window card.
        auto [startup, rebuildStartup] = rebuildingHolder(QStringLiteral("settings-startup"), [] {
            DesktopStartup &start = DesktopStartup::I();
            auto *enabled = new SettingsSwitchRow(
                zelto::tr("Iniciar com o Windows", "Windowsへのログイン時に起動", "Start with Windows"), {}, start.enabled(),
                [](bool v) { framework::detach(DesktopStartup::I().setEnabled(v), QStringLiteral("start at login")); });
            enabled->setObjectName(QStringLiteral("settings-start-with-system"));
            // Locked while an earlier change is still being applied, so a second one can't be
            // started from here. The changed signal rebuilds the switch and reads the busy state
            // again.
            enabled->toggle()->setEnabled(!start.busy());
            auto *minimized = new SettingsSwitchRow(
                zelto::tr("Iniciar minimizado na bandeja", "ログイン時はウィンドウを隠して起動", "Start minimized in the tray"),
                zelto::tr("Ao iniciar com o sistema. Abrir pelo ícone mostra a janela.",
                          "ログイン時に適用。アイコンから開くとウィンドウを表示します。",
                          "Applies at login. Opening the app icon shows the window."),
                start.startMinimized(), [](bool v) { DesktopStartup::I().setMinimized(v); });
            minimized->setObjectName(QStringLiteral("settings-start-minimized"));
            auto *block = new QWidget;
            auto *column = new QVBoxLayout(block);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(enabled);
            column->addWidget(minimized);
            // The error only decides whether the note appears; its text isn't shown, as the note
            // gives general advice instead.
            if (!start.error().isEmpty()) {
                auto *note = settingsNote(zelto::tr(
                    "Não foi possível aplicar. Confira os itens de início nas configurações do sistema.",
                    "適用できませんでした。システム設定のログイン項目を確認してください。",
                    "Could not apply. Check login items in system settings."));
                note->setObjectName(QStringLiteral("settings-startup-error"));
                column->addWidget(note);
            }
            return block;
        });
        // The connection belongs to the inner holder. Each rebuild of the card makes a new holder
        // and a new connection, and the old one ends with its widget instead of calling into a
        // layout that no longer exists.
        QObject::connect(&DesktopStartup::I(), &DesktopStartup::changed, startup, rebuildStartup);
        rebuildStartup();
        // Read once per rebuild and used for both the switch and its subtitle, so the two can't
        // disagree about what closing the window does.
        const bool tray = DesktopWindow::I().closeToTray().value();
        auto *keep = new SettingsSwitchRow(
            zelto::tr("Manter o ZELTO aberto ao fechar a janela", "ウィンドウを閉じてもZELTOを起動したままにする",
                      "Keep ZELTO running when the window is closed"),
            tray ? zelto::tr("Fechar esconde a janela; o ZELTO segue na bandeja (perto do relógio) e avisa de mensagens novas.",
                             "閉じるとウィンドウを隠し、タスクトレイ（時計の近く）で動作を続けて新着を通知します。",
                             "Closing hides the window; ZELTO stays in the tray (near the clock) and notifies you.")
                 : zelto::tr("Fechar a janela encerra o ZELTO (sem avisos de mensagens até abrir de novo).",
                             "ウィンドウを閉じるとZELTOを終了します（再起動まで通知は届きません）。",
                             "Closing the window quits ZELTO (no message alerts until you open it again)."),
            tray, [](bool v) { DesktopWindow::I().setCloseToTray(v); });
        keep->setObjectName(QStringLiteral("settings-close-to-tray"));
        auto *minimize = _navRow(kMinimizeIcon, zelto::tr("Minimizar", "最小化", "Minimize"),
                                 zelto::tr("Também pelo botão – da barra de título", "タイトルバーの – ボタンでも可能",
                                           "Also with the – button on the title bar"),
                                 [] { DesktopWindow::I().minimize(); });
        minimize->setObjectName(QStringLiteral("settings-minimize"));
        auto *maximize = _navRow(kMaximizeIcon, zelto::tr("Maximizar / restaurar", "最大化 / 元に戻す", "Maximize / restore"),
                                 zelto::tr("Também com duplo clique na barra de título. Tamanho e posição ficam salvos.",
                                           "タイトルバーのダブルクリックでも可能。サイズと位置は保存されます。",
                                           "Also by double-clicking the title bar. Size and position are remembered."),
                                 [] { DesktopWindow::I().toggleMaximize(); });
        maximize->setObjectName(QStringLiteral("settings-maximize"));
        return settingsCard({startup, keep, minimize, maximize});
    });
    // The subtitle changes along with the switch, so a new value needs a rebuild and not just a
    // moved toggle. It makes the start-up block anew as well.
    DesktopWindow::I().closeToTray().listen(holder, [rebuild](bool) { rebuild(); });
    rebuild();
    return holder;
}

} // namespace zelto
