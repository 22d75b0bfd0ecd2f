/*
 * Runs the settings screen: an app bar over tabs whose contents come from builder callbacks, and
 * the flows behind the rows for language, text size, sign-out and account deletion. The language,
 * sign-out and deletion coroutines hold a QPointer to the screen and test it after a wait, because
 * the user may have left by then. _busy keeps sign-out and deletion from running together, and
 * both end in signOutNow, which stops the engine, clears the stores, ends the session and returns
 * to the first page. The sign-out steps and the deletion request sit in replaceable static
 * functions for tests.
 */
#include "zelto/screens/settings/settings_screens.h"

#include "zelto/api/stories_store.h"
#include "zelto/core/account_notify_backend.h"
#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/nav.h"
#include "zelto/core/session.h"
#include "zelto/core/text_scale.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/extra_tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/location/location_settings_screen.h"
#include "zelto/screens/settings/media_auto_download_settings.h"
#include "zelto/screens/settings/settings_notify.h"
#include "zelto/screens/settings/settings_rows.h"
#include "zelto/screens/stories/story_push_switch.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "orvane_lang_picker/list.h"
#include "orvane_push_kit/rich_prefs_screen.h"
#include "orvane_push_kit/settings_screen.h"
#include "orvane_settings/settings_tabs.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>

namespace zelto {

Q_LOGGING_CATEGORY(lcSettings, "zelto-settings")

namespace {

// These are private-use code points, meaningful only in the icon font; the tabs pass them to
// lucideIcon and the rows to glyph().
constexpr char32_t kSettingsIcon = 0xe154;
constexpr char32_t kLanguagesIcon = 0xe0fe;
constexpr char32_t kHardDriveIcon = 0xe0ed;
constexpr char32_t kBellIcon = 0xe059;
constexpr char32_t kUserRoundIcon = 0xe468;
constexpr char32_t kInfoIcon = 0xe0f9;
constexpr char32_t kUserIcon = 0xe19f;
constexpr char32_t kLogOutIcon = 0xe10e;
constexpr char32_t kTrashIcon = 0xe18e;
constexpr char32_t kMapPinIcon = 0xe111;
constexpr char32_t kVolumeIcon = 0xe1ab;
constexpr char32_t kBellRingIcon = 0xe224;
constexpr char32_t kMailIcon = 0xe10f;

// The app's permission reading as the push kit reads it: no status, push unavailable.
QCoro::Task<std::optional<orvane_push_kit::PushPermissionStatus>> pushPermission() {
    auto read = zeltoPushPermission();
    const std::optional<QString> status = co_await std::move(read);
    // No status at all stays apart from an undecided one: the kit gets nullopt here, while a
    // string that matches none of the three below becomes NotDetermined.
    if (!status) co_return std::nullopt;
    if (*status == QLatin1String("authorized")) co_return orvane_push_kit::PushPermissionStatus::Authorized;
    if (*status == QLatin1String("provisional")) co_return orvane_push_kit::PushPermissionStatus::Provisional;
    if (*status == QLatin1String("denied")) co_return orvane_push_kit::PushPermissionStatus::Denied;
    co_return orvane_push_kit::PushPermissionStatus::NotDetermined;
}

// Shared by the row, the refusal dialog and the confirmation, so the three show the same wording.
QString deleteTitle() { return zelto::tr("Excluir conta", "アカウントの削除", "Delete account"); }

// The app languages offered, the device's first.
const QStringList &appLanguageCodes() {
    // Built once, at the first call. The leading empty code stands for following the device, and
    // _languageTab supplies the label for it.
    static const QStringList codes{QString(),           QStringLiteral("pt"), QStringLiteral("ja"), QStringLiteral("en"),
                                   QStringLiteral("tl"), QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};
    return codes;
}

// A page of `children` as a tab's content.
QWidget *page(const QList<QWidget *> &children) { return new orvane_settings::OrvaneSettingsPage(children); }

// Whether a failure is one the session-expiry handling shows instead.
bool authFailure(const ApiException &e) { return e.status == 401 || e.authFailure; }

// The dialog that says why the account cannot be deleted.
QCoro::Task<void> showCannotDelete(QWidget *context, QString message) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("settings-delete-info"));
    body->setMinimumWidth(260);
    body->setMaximumWidth(360);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(deleteTitle(), body);
    title->setFont(kitFont(16, QFont::DemiBold));
    column->addWidget(title);
    column->addSpacing(8);
    auto *text = new QLabel(message, body);
    text->setObjectName(QStringLiteral("settings-delete-info-message"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(16);
    auto *ok = new QPushButton(zelto::tr("Entendi", "OK", "OK"), body);
    ok->setObjectName(QStringLiteral("settings-delete-info-ok"));
    ok->setProperty("filled", true);
    // The button is also the context object of the connection, so the connection ends with the
    // button.
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { closeDialog(ok, true); });
    column->addWidget(ok, 0, Qt::AlignRight);
    DialogOptions options;
    // The dialog goes to the navigator that holds the context widget; without a context the
    // options keep their default.
    if (context) options.navigator = framework::Navigator::of(context);
    auto shown = showAppDialog(body, options);
    co_await std::move(shown);
}

// Steps 3 to 6 of a sign-out: they hold nothing of the screen, so they also
// finish after the screen went away.
QCoro::Task<void> signOutNow(QPointer<framework::Navigator> navigator) {
    // A copy, kept in the coroutine's frame: replacing the static steps while this sign-out is
    // waiting does not change or destroy the functions it still has to call.
    const SettingsScreen::SignOutSteps steps = SettingsScreen::signOutSteps();
    try {
        // The stop is awaited before the stores are cleared, so on the normal path the engine has
        // finished when they are emptied.
        auto stop = steps.stopEngine();
        co_await std::move(stop);
    } catch (const std::exception &e) {
        // A failed stop is logged and passed over; otherwise an engine error would leave the user
        // unable to sign out.
        qCWarning(lcSettings) << "stopping the engine failed; signing out anyway:" << e.what();
    } catch (...) {
        qCWarning(lcSettings) << "stopping the engine failed; signing out anyway";
    }
    steps.clearMenu();
    steps.clearStories();
    // The session ends after the clearing, and the page change waits for it. An exception from
    // this step is not caught here: it goes to the caller and the navigator is left as it is.
    auto end = steps.endSession();
    co_await std::move(end);
    // The navigator may have been destroyed during the waits above, in which case the QPointer is
    // null and there is nothing to pop.
    if (navigator) navigator->popToFirst();
}

} // namespace

// ---- the neighbours of a sign-out

namespace {

SettingsScreen::SignOutSteps realSignOutSteps() {
    SettingsScreen::SignOutSteps real;
    // The lambdas capture nothing and look their singleton up when they run, so building the steps
    // does not touch the controller, the stores or the session.
    real.stopEngine = [] { return ChatController::I().stop(); };
    real.clearMenu = [] { MenuStore::I().clear(); };
    real.clearStories = [] { StoriesStore::I().clear(); };
    real.endSession = [] { return Session::I().logout(); };
    return real;
}

QCoro::Task<Json> realDeletionPost(QString path, ApiPostOptions options) {
    return Api::I().revavePost(std::move(path), std::move(options));
}

} // namespace

// Returns a reference to one static set, shared by the whole program. Whatever a caller assigns
// through it holds for each later sign-out, until resetNeighboursForTesting puts the real steps
// back.
SettingsScreen::SignOutSteps &SettingsScreen::signOutSteps() {
    static SignOutSteps steps = realSignOutSteps();
    return steps;
}

// Works like signOutSteps, for the one request that deletes the account. The question whether
// deletion is possible does not pass through here; _deleteAccount sends that one to Api directly.
std::function<QCoro::Task<Json>(QString, ApiPostOptions)> &SettingsScreen::deletionPost() {
    static std::function<QCoro::Task<Json>(QString, ApiPostOptions)> post = realDeletionPost;
    return post;
}

void SettingsScreen::resetNeighboursForTesting() {
    // Both functions return references, so these assignments overwrite the shared statics. A
    // sign-out that is already running keeps the copy it took.
    signOutSteps() = realSignOutSteps();
    deletionPost() = realDeletionPost;
}

// ---- helpers

QWidget *SettingsScreen::_card(const QList<QWidget *> &rows) { return settingsCard(rows); }

SettingsNavRow *SettingsScreen::_navRow(char32_t icon, const QString &title, const QString &subtitle,
                                        std::function<void()> onTap, bool busy, bool danger) {
    // The fields are filled by position, so this list has to follow the member order of
    // SettingsNavRow::Fields: busy and danger are both bool, and swapping them would still
    // compile.
    return new SettingsNavRow({icon, title, subtitle, std::move(onTap), busy, danger, nullptr});
}

SettingsRadioRow *SettingsScreen::_radioRow(const QString &title, const QString &subtitle, bool selected,
                                            std::function<void()> onTap) {
    return new SettingsRadioRow(title, subtitle, selected, std::move(onTap));
}

// ---- the screen

SettingsScreen::SettingsScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings-screen"));
    // Without this the widget would not paint the Window colour set in its palette below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kSettingsBackground));
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new QAppBar(s(QStringLiteral("title_configuration")), {}, this);
    column->addWidget(appBar_);
    tabs_ = new orvane_settings::OrvaneSettingsTabs(tabList(), {}, orvane_settings::OrvaneSettingsTabs::kBreakpoint,
                                                    kSideWidth, kMaxContentWidth, this);
    column->addWidget(tabs_, 1);
    // The listener is tied to this screen and passes the change on to onLanguageChanged, since the
    // title and the tabs hold text that was translated when they were made.
    AppLang::code().listen(this, [this](const QString &) { onLanguageChanged(); });
}

void SettingsScreen::onLanguageChanged() {
    appBar_->setTitle(s(QStringLiteral("title_configuration")));
    // tabList() is run again because each tab carries its translated title as a plain string.
    tabs_->setTabs(tabList());  // the selected tab stays
}

void SettingsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, but the saved choice is read once.
    // The flag is set before the read starts, so a second show during the read does not start
    // another.
    if (readChoice_) return;
    readChoice_ = true;
    QPointer<SettingsScreen> self(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda at the first suspension.
    framework::detach([](QPointer<SettingsScreen> self) -> QCoro::Task<void> {
        auto read = AppLang::saved();
        const QString choice = co_await std::move(read);
        if (!self) co_return;
        // Both places are needed. The field serves a language tab that is built later, and the
        // list covers a tab that was already built with the earlier value.
        self->_langChoice = choice;
        if (self->langList_) self->langList_->setSelected(choice);
    }(self));
}

QList<orvane_settings::OrvaneSettingsTab> SettingsScreen::tabList() {
    const QColor ink = palette::kSlate;
    QList<orvane_settings::OrvaneSettingsTab> tabs;
    // The first field is an id that stays the same in each language, while the title beside it is
    // translated. The lambda builds the tab's content when it is called, so the content reflects
    // the state of that moment, such as _busy or _langChoice.
    tabs << orvane_settings::OrvaneSettingsTab{QStringLiteral("general"), zelto::tr("Geral", "一般", "General"),
                                               lucideIcon(kSettingsIcon, ink, 18), [this] { return _generalTab(); }};
    tabs << orvane_settings::OrvaneSettingsTab{QStringLiteral("language"),
                                               zelto::tr("Idioma e texto", "言語と文字", "Language & text"),
                                               lucideIcon(kLanguagesIcon, ink, 18), [this] { return _languageTab(); }};
    tabs << orvane_settings::OrvaneSettingsTab{QStringLiteral("storage"),
                                               zelto::tr("Armazenamento e dados", "ストレージとデータ", "Storage and data"),
                                               lucideIcon(kHardDriveIcon, ink, 18), [this] { return _storageTab(); }};
    tabs << orvane_settings::OrvaneSettingsTab{QStringLiteral("notifications"),
                                               zelto::tr("Notificações", "通知", "Notifications"),
                                               lucideIcon(kBellIcon, ink, 18), [this] { return _notificationsTab(); }};
    tabs << orvane_settings::OrvaneSettingsTab{
        QStringLiteral("account"), zelto::tr("Conta e privacidade", "アカウントとプライバシー", "Account & privacy"),
        lucideIcon(kUserRoundIcon, ink, 18), [this] { return _accountTab(); }};
    tabs << orvane_settings::OrvaneSettingsTab{QStringLiteral("about"), zelto::tr("Sobre", "このアプリについて", "About"),
                                               lucideIcon(kInfoIcon, ink, 18), [this] { return _aboutTab(); }};
    return tabs;
}

QWidget *SettingsScreen::_languageTab() {
    QPointer<SettingsScreen> self(this);
    // The list starts from _langChoice, which may not hold the saved choice yet; showEvent
    // corrects the list through langList_ once the read is done.
    auto *list = new orvane_lang_picker::OrvaneLangList(
        {_langChoice,
         appLanguageCodes(),
         [self](const QString &code) {
             // The callback cannot wait for a coroutine, so _setLang is detached, with a name for
             // the task. The QPointer test covers a choice that arrives after the screen was
             // destroyed.
             if (self) framework::detach(self->_setLang(code), QStringLiteral("app language"));
         },
         {{QString(), zelto::tr("Seguir o aparelho", "端末の設定に従う", "Follow device")}},
         26,
         false});
    list->setObjectName(QStringLiteral("settings-lang-list"));
    langList_ = list;
    auto *listHolder = new QWidget;
    auto *box = new QVBoxLayout(listHolder);
    box->setContentsMargins(0, 8, 0, 8);
    box->addWidget(list);
    auto *note = settingsNote(zelto::tr(
        "Tagalog, 简体中文, Tiếng Việt e Español são traduzidos automaticamente; o que ainda faltar aparece em inglês.",
        "Tagalog・简体中文・Tiếng Việt・Español は自動翻訳です。未翻訳の部分は英語で表示されます。",
        "Tagalog, 简体中文, Tiếng Việt and Español are translated automatically; anything still missing shows in English."));
    note->setObjectName(QStringLiteral("settings-lang-note"));
    return page({settingsCaption(s(QStringLiteral("settings_app_language"))), _card({listHolder, note}),
                 settingsCaption(zelto::tr("Tamanho do texto", "文字サイズ", "Text size")), textSizeCard()});
}

// Declared ahead because textSizeCard uses it before its definition.
QWidget *textSizePreview(double scale);

// The text-size steps, one radio row each, redrawn when the scale changes.
QWidget *SettingsScreen::textSizeCard() {
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("settings-text-size"));
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    // Captures just the layout, which belongs to holder, and the listener is tied to the same
    // holder. Tying it to something that lives longer would leave a dangling box.
    auto rebuild = [box](double scale) {
        // takeAt hands over the layout item, but deleting the item does not delete its widget, so
        // the two are disposed of separately. The tap that changes the scale comes from one of
        // these rows, so an immediate delete of the widget could destroy a row that is still
        // handling its click.
        while (QLayoutItem *item = box->takeAt(0)) {
            if (QWidget *w = item->widget()) retireWidget(w);
            delete item;
        }
        QList<QWidget *> rows;
        for (int i = 0; i < int(TextScale::kFactors.size()); ++i) {
            const double step = TextScale::kFactors[i];
            QString subtitle;
            // Comparing for equality works here because 1.0 has an exact double form. This step
            // alone gets a subtitle; the extra languages look it up by its English text, and the
            // others choose among the three given texts.
            if (step == 1.0)
                subtitle = AppLang::isExtra() ? ExtraTr::lookup(QStringLiteral("Recommended"))
                                              : zelto::tr("Recomendado", "推奨", "Recommended");
            // The scale and the step are compared by their position in the list of steps and not
            // as doubles. The tap only sets the new scale; the tick moves when the listener
            // rebuilds the rows.
            auto *row = _radioRow(TextScale::label(step), subtitle, TextScale::indexOf(scale) == TextScale::indexOf(step),
                                  [step] { framework::detach(TextScale::set(step), QStringLiteral("text size")); });
            // The name carries the position, so the first step is "settings-text-size-0".
            row->setObjectName(QStringLiteral("settings-text-size-%1").arg(i));
            rows << row;
        }
        box->addWidget(settingsCard(rows));
        box->addWidget(textSizePreview(scale));
    };
    // Nothing but rebuild fills the box, so the card needs one run for the current scale as well
    // as the runs for later changes.
    TextScale::value().listen(holder, rebuild, true);
    return holder;
}

// The sample sentence at 14 points times the scale, in a light box under the steps.
QWidget *textSizePreview(double scale) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("settings-text-preview"));
    // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would
    // also draw the border and the background around each label inside. The name set above
    // therefore has to match.
    box->setStyleSheet(QStringLiteral(
        "QFrame#settings-text-preview{background:#F8FAFC;border:1px solid #E2E8F0;border-radius:12px;}"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *caption = new QLabel(zelto::tr("Prévia", "プレビュー", "Preview"), box);
    caption->setFont(kitFont(11, QFont::DemiBold));
    caption->setStyleSheet(QStringLiteral("color:#64748B;background:transparent;border:none;"));
    column->addWidget(caption);
    auto *sample = new QLabel(zelto::tr("Bom dia! A reunião foi para as 10h.", "おはようございます。会議は10時に変更です。",
                                        "Good morning! The meeting moved to 10am."),
                              box);
    sample->setObjectName(QStringLiteral("settings-text-preview-sample"));
    // The product is rounded to a whole size: a scale of 1.0 gives 14, and 1.25 would give 17.5,
    // which becomes 18. The caption and the shortcut line keep a requested size of 11 whatever the
    // scale.
    sample->setFont(kitFont(qRound(14 * scale), QFont::Normal));
    sample->setWordWrap(true);
    sample->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    column->addWidget(sample);
    auto *keys = new QLabel(zelto::tr("Atalhos: Ctrl +  maior · Ctrl −  menor · Ctrl 0  padrão",
                                      "ショートカット: Ctrl+ 大きく · Ctrl− 小さく · Ctrl0 標準",
                                      "Shortcuts: Ctrl+ larger · Ctrl− smaller · Ctrl0 default"),
                            box);
    keys->setFont(kitFont(11, QFont::Normal));
    keys->setStyleSheet(QStringLiteral("color:#94A3B8;background:transparent;border:none;"));
    column->addWidget(keys);
    // The outer widget exists for the margins: it keeps the framed box 12 from the sides and 10
    // below the card of steps.
    auto *holder = new QWidget;
    auto *margins = new QVBoxLayout(holder);
    margins->setContentsMargins(12, 10, 12, 0);
    margins->addWidget(box);
    return holder;
}

QWidget *SettingsScreen::_storageTab() { return page({new MediaAutoDownloadSettings}); }

void SettingsScreen::_openNotif() { openSystemNotificationSettings(); }

QWidget *SettingsScreen::_notificationsTab() {
    QPointer<SettingsScreen> self(this);
    auto *types = _navRow(kBellIcon, zelto::tr("Tipos de notificação", "通知の種類", "Notification types"),
                          zelto::tr("Mensagens, menções, chat do site e outros", "メッセージ・メンション・Webサイトのチャットなど",
                                    "Messages, mentions, website chat and more"),
                          [self] {
                              if (!self) return;
                              // The screen is created on the tap, so it takes the language of that
                              // moment. It receives the load and apply functions as callbacks and
                              // needs to know nothing of the API.
                              auto *screen = new orvane_push_kit::OrvaneNotificationTypesScreen(
                                  AppLang::baseCode(), loadNotificationTypes, applyNotificationTypes);
                              framework::detach(Nav::push(self, screen, QStringLiteral("notification_types")),
                                                QStringLiteral("notification types"));
                          });
    types->setObjectName(QStringLiteral("settings-notification-types"));
    // This row and the next lead to the same system page through _openNotif; they differ in their
    // text and object name.
    auto *sound = _navRow(kVolumeIcon, s(QStringLiteral("settings_sound_messages")),
                          s(QStringLiteral("settings_sound_messages_subtitle")), [] { _openNotif(); });
    sound->setObjectName(QStringLiteral("settings-sound-messages"));
    auto *all = _navRow(kBellRingIcon, s(QStringLiteral("settings_sound_all")),
                        zelto::tr("Notificações do sistema", "システムの通知設定", "System notifications"), [] { _openNotif(); });
    all->setObjectName(QStringLiteral("settings-sound-all"));
    auto *notices = _navRow(kMailIcon, zelto::tr("Avisos da conta", "アカウントのお知らせ", "Account notices"),
                            zelto::tr("Plano e cobrança, limites, avisos do sistema", "プラン・請求、上限、システムのお知らせ",
                                      "Plan & billing, limits, system notices"),
                            [self] {
                                if (!self) return;
                                // The reading and the request of the permission are passed as two
                                // functions: pushPermission translates the app's status strings
                                // into the kit's values, and the other asks the user.
                                auto *screen = new orvane_push_kit::OrvaneNotificationSettingsScreen(
                                    std::make_shared<ZeltoAccountNotifyBackend>(), AppLang::apiLang(), pushPermission,
                                    zeltoRequestPushPermission);
                                framework::detach(Nav::push(self, screen, QStringLiteral("account_notices")),
                                                  QStringLiteral("account notices"));
                            });
    notices->setObjectName(QStringLiteral("settings-account-notices"));
    return page({settingsCaption(zelto::tr("O que avisar", "通知する内容", "What to notify")), _card({types}),
                 settingsCaption(s(QStringLiteral("settings_sound_section"))), _card({sound, all}),
                 settingsCaption(zelto::tr("Stories", "ストーリー", "Stories")), new StoryPushSwitchCard,
                 settingsCaption(zelto::tr("Avisos da conta", "アカウントのお知らせ", "Account notices")), _card({notices})});
}

QWidget *SettingsScreen::_accountTab() {
    // The rows' actions hold this pointer and not `this`, so a tap that is handled after the
    // screen has gone does nothing.
    QPointer<SettingsScreen> self(this);
    auto *profile = _navRow(kUserIcon, s(QStringLiteral("menu_item_profile")), s(QStringLiteral("settings_profile_subtitle")),
                            [self] {
                                if (self) framework::detach(Nav::push(self, new ProfileScreen, QStringLiteral("profile")));
                            });
    profile->setObjectName(QStringLiteral("settings-profile"));
    const std::optional<ChatUser> &user = Session::I().user();
    // Without a signed-in user the subtitle is empty and the row gets no subtitle label. _busy is
    // passed in so that a tab rebuilt during a sign-out, for example by a language change, shows
    // the spinner again.
    auto *logout = _navRow(kLogOutIcon, s(QStringLiteral("common_logout")), user ? user->email.trimmed() : QString(),
                           [self] {
                               if (self) framework::detach(self->_logout(), QStringLiteral("sign out"));
                           },
                           _busy, true);
    logout->setObjectName(QStringLiteral("settings-logout"));
    logout->setInert(_busy);
    // Kept so that setBusy can reach the row while the tab is on show; the same goes for
    // deleteRow_.
    logoutRow_ = logout;
    auto *remove = _navRow(kTrashIcon, deleteTitle(),
                           zelto::tr("Apaga a sua conta e os seus dados", "アカウントとデータを削除します",
                                     "Erase your account and data"),
                           [self] {
                               if (self) framework::detach(self->_deleteAccount(), QStringLiteral("account deletion"));
                           },
                           false, true);
    remove->setObjectName(QStringLiteral("settings-delete-account"));
    // This row is built without a spinner and is just made inert while either flow runs, so a tap
    // cannot start a second one.
    remove->setInert(_busy);
    deleteRow_ = remove;
    auto *location = _navRow(
        kMapPinIcon, zelto::tr("Localização de conexão", "接続位置の記録", "Connection location"),
        zelto::tr("Status, meu histórico por dia e a equipe (quem tem permissão)", "ステータス・日別の履歴・チーム（権限のある人）",
                  "Status, my history by day and the team (if allowed)"),
        [self] {
            if (self)
                framework::detach(Nav::push(self, new LocationSettingsScreen(), QStringLiteral("location_settings")),
                                  QStringLiteral("location settings"));
        });
    location->setObjectName(QStringLiteral("settings-connection-location"));
    return page({settingsCaption(s(QStringLiteral("menu_section_account"))), _card({profile, logout, remove}),
                 settingsCaption(zelto::tr("Privacidade", "プライバシー", "Privacy")), _card({location})});
}

void SettingsScreen::setBusy(bool busy) {
    // Stored first and whether or not the rows exist: the account tab may not have been built yet,
    // and _accountTab reads the field when it is.
    _busy = busy;
    if (logoutRow_) {
        logoutRow_->setBusy(busy);
        logoutRow_->setInert(busy);
    }
    if (deleteRow_) deleteRow_->setInert(busy);
}

// Stores the choice through AppLang and then marks it in the list. A language change can rebuild
// the tab while _langChoice still holds the old code, so the field and the list are brought up to
// date after the wait.
QCoro::Task<void> SettingsScreen::_setLang(QString code) {
    QPointer<SettingsScreen> self(this);
    auto set = AppLang::set(code);
    co_await std::move(set);
    if (!self) co_return;
    _langChoice = code;
    if (langList_) langList_->setSelected(code);
}

// ---- sign-out and deletion

QCoro::Task<void> SettingsScreen::_logout() {
    if (_busy) co_return;
    QPointer<SettingsScreen> self(this);
    auto ask = confirmAction(this, s(QStringLiteral("common_logout")),
                             zelto::tr("Sair da sua conta neste aparelho?", "この端末でログアウトしますか？",
                                       "Sign out of your account on this device?"),
                             s(QStringLiteral("common_logout")), true);
    const bool yes = co_await std::move(ask);
    // Tested again because the dialog may have been open for a while: if a deletion was confirmed
    // in the meantime, _busy is now true and this sign-out gives way.
    if (!yes || !self || _busy) co_return;
    setBusy(true);
    // Looked up before the first wait of the sign-out, while this screen certainly exists;
    // signOutNow then works without the screen.
    QPointer<framework::Navigator> navigator = framework::Navigator::of(this);
    auto out = signOutNow(navigator);
    co_await std::move(out);
}

// Asks the server first whether the account can be deleted, then the user, and only then sends the
// deletion. Until the user confirms, nothing has changed and each way out is a plain return; after
// that, success ends in a sign-out and failure gives the rows back.
QCoro::Task<void> SettingsScreen::_deleteAccount() {
    if (_busy) co_return;
    QPointer<SettingsScreen> self(this);
    Json answer;
    try {
        Api::GetOptions options;
        options.query = Json{{"ui_lang", AppLang::apiLang().toStdString()}};
        auto ask = Api::I().revaveGet(kAccountPath, std::move(options));
        answer = co_await std::move(ask);
    } catch (const ApiException &e) {
        // Quiet when the screen has gone, and for an expired session, which is reported elsewhere.
        if (self && !authFailure(e)) toast(e.message);
        co_return;
    }
    if (!self) co_return;
    // Only a JSON true lets the deletion go on. A missing field, the string "true" or an answer
    // that is not an object all lead to the refusal dialog.
    if (!(answer.is_object() && answer.contains("can_delete") && answer.at("can_delete") == true)) {
        // The object test comes first because value() throws on other JSON types. A message that
        // is not a string is shown as empty text instead of failing in get().
        const Json message = answer.is_object() ? answer.value("message", Json()) : Json();
        auto info = showCannotDelete(this, message.is_string() ? QString::fromStdString(message.get<std::string>()) : QString());
        co_await std::move(info);
        co_return;
    }
    auto confirm = confirmAction(
        this, deleteTitle(),
        zelto::tr("A sua conta será excluída agora e não poderá ser recuperada: nome, e-mail, foto, @ID e contatos pessoais "
                  "são apagados e você sai de todas as conversas. Se você for o único membro da empresa, o espaço da "
                  "empresa também é encerrado.",
                  "アカウントは今すぐ削除され、元に戻せません。名前・メール・写真・ID・個人の連絡先が削除され、すべてのトークから退出します。会"
                  "社のメンバーがあなただけの場合、会社のワークスペースも終了します。",
                  "Your account will be deleted now and cannot be recovered: your name, e-mail, photo, @ID and personal "
                  "contacts are erased and you leave every conversation. If you are the only member of your company, "
                  "the company workspace is closed too."),
        zelto::tr("Excluir para sempre", "完全に削除する", "Delete forever"), true);
    const bool yes = co_await std::move(confirm);
    // The same second look as in _logout: the confirmation may return after the screen was
    // destroyed or after a sign-out has begun.
    if (!yes || !self || _busy) co_return;
    setBusy(true);
    // Taken before the request is sent, since `this` may be gone when the answer arrives. From
    // here on the code reaches the screen through self alone.
    QPointer<framework::Navigator> navigator = framework::Navigator::of(this);
    Json done;
    // Every failure ends here: the rows come back and the user stays signed in.
    std::optional<QString> failure;
    try {
        Api::PostOptions options;
        options.query = Json{{"ui_lang", AppLang::apiLang().toStdString()}};
        options.json = Json{{"action", "delete"}, {"confirm", "DELETE"}, {"platform", "windows"}};
        auto post = deletionPost()(kAccountPath, std::move(options));
        done = co_await std::move(post);
        // Inside the try, so a refusal that came with a 2xx status takes the same path as a failed
        // request. The answer stays in `done`, whose message is needed further down.
        requireOk(done);  // a 2xx answer with "ok": false is a refusal
    } catch (const ApiException &e) {
        qCWarning(lcSettings) << "account deletion refused:" << e.status << e.message;
        // An expired session still sets `failure`, just without a text of its own, so the flow
        // stops below and does not go on to the sign-out.
        failure = authFailure(e) ? QString() : e.message;
    } catch (const std::exception &e) {
        qCWarning(lcSettings) << "account deletion failed:" << e.what();
        failure = apiErrorText(e);
    } catch (...) {
        qCWarning(lcSettings) << "account deletion failed";
        failure = apiErrorText(std::current_exception());
    }
    // Tests whether a failure was recorded, not whether it has a text. The rows are released only
    // if the screen still exists, while the toast does not depend on it.
    if (failure) {
        if (self) self->setBusy(false);
        toast(*failure);
        co_return;
    }
    const Json message = done.is_object() ? done.value("message", Json()) : Json();
    // Trimmed before the test for emptiness, so a message made of spaces alone falls back to the
    // built-in sentence.
    const QString text = message.is_string() ? QString::fromStdString(message.get<std::string>()).trimmed() : QString();
    toast(text.isEmpty() ? zelto::tr("Sua conta foi excluída.", "アカウントを削除しました。", "Your account has been deleted.")
                         : text);
    // The account no longer exists on the server, so the local side is closed with the same steps
    // as an ordinary sign-out. This also runs when the user has already left the screen.
    auto out = signOutNow(navigator);
    co_await std::move(out);
}

} // namespace zelto
