/*
 * Builds the settings views for automatic media download out of widgets that keep no rules of
 * their own: they read from and save to the MediaAutoDownload singleton. The general view and the
 * conversation tile listen to its state and redraw through their refresh(), so a saved change
 * reaches the screen by that path and not from the dialog that made it. The two dialogs are
 * coroutines: they build a body, wait for the value it is closed with, and save if that value has
 * the expected type. Clicks start these coroutines detached, through QPointers, since a row's
 * callback is stored apart from the view it calls.
 */
#include "zelto/screens/settings/media_auto_download_settings.h"

#include "zelto/core/media_auto_download.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/settings/settings_rows.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace zelto {

namespace {

constexpr char32_t kSmartphone = 0xe163;
constexpr char32_t kWifi = 0xe1ae;
constexpr char32_t kPlane = 0xe1de;
constexpr char32_t kRotateCcw = 0xe148;
constexpr char32_t kDownload = 0xe0b2;

QString autodlTitle() { return zelto::tr("Download automático de mídia", "メディアの自動ダウンロード", "Media auto-download"); }

// Any key other than "mobile" and "wifi" gets the plane, so "roaming" needs no case of its own.
char32_t networkIcon(const QString &network) {
    if (network == u"mobile") return kSmartphone;
    if (network == u"wifi") return kWifi;
    return kPlane;
}

// Shared by both dialogs, so their headings carry the same object name. The title wraps, as the
// dialog bodies are at most 360 wide.
QLabel *dialogTitle(const QString &text, QWidget *parent) {
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("autodl-dialog-title"));
    title->setFont(kitFont(16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
    title->setWordWrap(true);
    return title;
}

QString noteText() {
    return zelto::tr(
        "Mensagens de voz sempre podem ser ouvidas na hora. O que não baixar sozinho aparece borrado, com o tamanho e o "
        "botão de baixar — toque para baixar. Cada conversa ou grupo pode mudar isto em \"Dados do contato/grupo\".",
        "ボイスメッセージはいつでも再生できます。自動で保存されないメディアはぼかし表示になり、サイズとダウンロードボタンが出ます。タップ"
        "するとダウンロードします。会話・グループごとの設定は「連絡先情報／グループ情報」で変更できます。",
        "Voice messages can always be played right away. Media that is not downloaded automatically shows blurred, with "
        "its size and a download button — tap to download. Each chat or group can change this in \"Contact/Group "
        "info\".");
}

// The radio mark of the conversation dialog: filled blue when on, an empty grey ring otherwise.
class RadioMark : public QWidget {
public:
    RadioMark(bool on, QWidget *parent) : QWidget(parent), on_(on) { setFixedSize(20, 20); }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ring = on_ ? palette::kPrimaryBright : palette::kMuted;
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the edge of this rectangle, which runs from 2 to 18, so the
        // stroke covers 1 to 19 and is not clipped by the 20 px widget.
        p.drawEllipse(QRectF(2, 2, 16, 16));
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            // The dot spans 6 to 14 and the ring's inner edge lies at 3, which leaves a gap of 3
            // px between them.
            p.drawEllipse(QRectF(6, 6, 8, 8));
        }
    }

private:
    bool on_;
};

} // namespace

// The fall-through also serves an empty mode: the conversation tile passes one as a placeholder
// before it has read the real mode.
QString conversationAutoDownloadLabel(const QString &mode) {
    if (mode == u"on") return zelto::tr("Sim (sempre baixar)", "はい（常にダウンロード）", "Yes (always download)");
    if (mode == u"off") return zelto::tr("Não (nunca baixar)", "いいえ（ダウンロードしない）", "No (never download)");
    return zelto::tr("Padrão (configurações gerais)", "デフォルト（全体の設定）", "Default (general settings)");
}

// ---- the storage tab's content

MediaAutoDownloadSettings::MediaAutoDownloadSettings(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("autodl-settings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(settingsCaption(autodlTitle()));
    // The rows are collected first and handed to settingsCard together, with the reset row last.
    QList<QWidget *> rows;
    MediaAutoDownload &autodl = MediaAutoDownload::I();
    for (const QString &network : kNetworks) {
        auto *pill = new Pill(zelto::tr("agora", "現在", "now"), QColor(0x15, 0x80, 0x3D), QColor(0xDC, 0xFC, 0xE7));
        pill->setObjectName(QStringLiteral("autodl-") + network + QStringLiteral("-now"));
        // The click callback captures this pointer and a copy of the key. The dialog coroutine
        // also receives the key by value, so it does not depend on the loop variable or on the row
        // once it is waiting.
        QPointer<MediaAutoDownloadSettings> self(this);
        auto *row = new SettingsNavRow({networkIcon(network), MediaAutoDownload::networkLabel(network),
                                        autodl.summaryOf(network),
                                        [self, network] {
                                            if (self) framework::detach(showMediaKindsDialog(self, network));
                                        },
                                        false, false, pill});
        row->setObjectName(QStringLiteral("autodl-") + network);
        // The label is looked up under the row's generic name and then renamed, so each network's
        // summary can be found on its own. Another search for the generic name would no longer
        // find it.
        if (auto *summary = row->findChild<QLabel *>(QStringLiteral("settings-row-subtitle")))
            summary->setObjectName(QStringLiteral("autodl-") + network + QStringLiteral("-summary"));
        // Rows and pills are kept by network key, because refresh() walks the same kNetworks list
        // and looks them up again.
        rows_.insert(network, row);
        nowPills_.insert(network, pill);
        rows << row;
    }
    QPointer<MediaAutoDownloadSettings> self(this);
    auto *reset = new SettingsNavRow({kRotateCcw, zelto::tr("Redefinir configurações", "設定をリセット", "Reset settings"), {},
                                      [self] {
                                          if (self) framework::detach(self->resetToDefaults());
                                      }});
    reset->setObjectName(QStringLiteral("autodl-reset"));
    rows << reset;
    column->addWidget(settingsCard(rows));
    auto *note = new QLabel(noteText(), this);
    note->setObjectName(QStringLiteral("autodl-note"));
    note->setWordWrap(true);
    note->setFont(kitFont(12));
    note->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlateLight.name()));
    note->setContentsMargins(18, 8, 18, 0);
    column->addWidget(note);
    // A change of the rules and a change of the current network both lead to refresh(): the
    // summaries are read from the service there, and the pill depends on the network value.
    autodl.state().listen(this, [this](const MediaAutoDownload::State &) { refresh(); });
    autodl.network().listen(this, [this](const QString &) { refresh(); });
    // Needed once by hand: the loop above creates a pill for every network, roaming included, and
    // this call decides which one is visible.
    refresh();
}

// Updates the existing rows in place instead of rebuilding them. The maps hold QPointers, so a row
// or pill that has been deleted reads as null and is skipped.
void MediaAutoDownloadSettings::refresh() {
    MediaAutoDownload &autodl = MediaAutoDownload::I();
    const QString now = autodl.network().value();
    for (const QString &network : kNetworks) {
        if (SettingsNavRow *row = rows_.value(network)) row->setSubtitle(autodl.summaryOf(network));
        // At most one pill shows. With the network at "wifi" the wifi pill is visible and the
        // other two are hidden; the roaming row is excluded outright, so its pill stays hidden
        // whatever the network value is.
        if (QWidget *pill = nowPills_.value(network)) pill->setVisible(network != u"roaming" && network == now);
    }
}

QCoro::Task<void> MediaAutoDownloadSettings::resetToDefaults() {
    auto reset = MediaAutoDownload::I().resetDefaults();
    const std::optional<QString> error = co_await std::move(reset);
    // An empty optional means success and gives the confirmation text, otherwise the error itself
    // is shown. Nothing of the widget is used after the wait, so it may be gone by then.
    toast(error.value_or(zelto::tr("Voltou ao padrão.", "初期設定に戻しました。", "Back to defaults.")));
}

// ---- one network's kinds

QCoro::Task<void> showMediaKindsDialog(QWidget *context, QString network) {
    // A working copy shared by the check box handlers and this coroutine. The boxes change the
    // copy alone, so cancelling leaves the rules as they were. Shared ownership keeps the set
    // alive for the save below even when the dialog body and its handlers are already destroyed.
    auto working = std::make_shared<QSet<QString>>(MediaAutoDownload::I().state().value().kinds.value(network));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("autodl-dialog"));
    body->setMaximumWidth(360);
    body->setMinimumWidth(260);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(dialogTitle(MediaAutoDownload::networkLabel(network), body));
    column->addSpacing(8);
    for (const QString &kind : MediaAutoDownload::kindOrder()) {
        auto *box = new QCheckBox(MediaAutoDownload::kindLabel(kind), body);
        box->setObjectName(QStringLiteral("autodl-kind-") + kind);
        box->setChecked(working->contains(kind));
        box->setMinimumHeight(36);
        // Connected after setChecked, so the initial ticks do not run the handler. From then on
        // the set mirrors the boxes, and the boxes need not be read again when the dialog closes.
        QObject::connect(box, &QCheckBox::toggled, body, [working, kind](bool on) {
            if (on) working->insert(kind);
            else working->remove(kind);
        });
        column->addWidget(box);
    }
    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"), body);
    cancel->setObjectName(QStringLiteral("autodl-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *ok = new QPushButton(QStringLiteral("OK"), body);
    ok->setObjectName(QStringLiteral("autodl-ok"));
    ok->setProperty("filled", true);
    // Each button closes the dialog it sits in and passes the answer as a bool, which the awaiting
    // code below receives as a QVariant.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel, false); });
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { closeDialog(ok, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    DialogOptions options;
    // Without a context the options keep their default navigator.
    if (context) options.navigator = framework::Navigator::of(context);
    auto shown = showAppDialog(body, options);
    const QVariant answer = co_await std::move(shown);
    // The type is checked before the value, because QVariant::toBool would also turn a string such
    // as "true" into true. A dismissal that delivers no bool counts as Cancel.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
    // With every box cleared the set is empty, and it is saved as such: no kinds for this network.
    auto save = MediaAutoDownload::I().saveNetwork(network, *working);
    const std::optional<QString> error = co_await std::move(save);
    // Success shows nothing here; the rows pick up the new rules through their listener.
    if (error) toast(*error);
}

// ---- the conversation row

ConversationAutoDownloadTile::ConversationAutoDownloadTile(qint64 conversationId, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId) {
    setObjectName(QStringLiteral("conv-autodl-tile"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<ConversationAutoDownloadTile> self(this);
    // The empty mode is a placeholder until the refresh() at the end of the constructor. The
    // callback reads shown_ at the moment of the click, so the dialog starts from the current mode
    // and not from the one at construction.
    auto *row = new SettingsNavRow({kDownload, autodlTitle(), conversationAutoDownloadLabel(QString()), [self] {
                                        if (self) framework::detach(self->_pick(self->shown_));
                                    }});
    row->setObjectName(QStringLiteral("conv-autodl"));
    // The row must contain a label of this name: value_ is used without a null check in the next
    // line and on each refresh.
    value_ = row->findChild<QLabel *>(QStringLiteral("settings-row-subtitle"));
    value_->setObjectName(QStringLiteral("conv-autodl-value"));
    column->addWidget(row);
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(palette::kBorder.name()));
    column->addWidget(line);
    MediaAutoDownload::I().state().listen(this, [this](const MediaAutoDownload::State &) { refresh(); });
    refresh();
}

void ConversationAutoDownloadTile::refresh() {
    // The mode is stored as well as displayed, because a click hands it to _pick as the starting
    // choice.
    shown_ = MediaAutoDownload::I().conversationMode(conversationId_);
    value_->setText(conversationAutoDownloadLabel(shown_));
}

QCoro::Task<void> ConversationAutoDownloadTile::_pick(QString shown) {
    // Copied before the wait. After it the coroutine uses locals alone, so the tile may be
    // destroyed while the dialog is open and the choice is still saved for the right conversation.
    const qint64 id = conversationId_;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("conv-autodl-dialog"));
    body->setMinimumWidth(280);
    body->setMaximumWidth(360);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(dialogTitle(autodlTitle(), body));
    column->addSpacing(6);
    // These strings are at once the object name suffix, the value the dialog closes with and the
    // mode that is saved. If `shown` is none of the three, no mark is filled.
    for (const QString &mode : {QStringLiteral("default"), QStringLiteral("on"), QStringLiteral("off")}) {
        auto *option = new QPushButton(body);
        option->setObjectName(QStringLiteral("conv-autodl-") + mode);
        option->setFlat(true);
        option->setCursor(Qt::PointingHandCursor);
        // A QPushButton takes its size hint from its text and icon, not from a layout inside it.
        // This button has neither, so the minimum height makes the room for the mark and the
        // label.
        option->setMinimumHeight(44);
        option->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"
                                             "QPushButton:hover { background: #F1F5F9; border-radius: 8px; }"));
        auto *line = new QHBoxLayout(option);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(12);
        auto *mark = new RadioMark(mode == shown, option);
        mark->setObjectName(QStringLiteral("conv-autodl-mark"));
        line->addWidget(mark);
        auto *label = new QLabel(conversationAutoDownloadLabel(mode), option);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
        line->addWidget(label, 1);
        // Mark and label cover most of the button; without this they would be the widgets under
        // the mouse, instead of the button with its hover style and click.
        for (QWidget *w : {static_cast<QWidget *>(mark), static_cast<QWidget *>(label)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(option, &QPushButton::clicked, option, [option, mode] { closeDialog(option, mode); });
        column->addWidget(option);
    }
    auto *note = new QLabel(zelto::tr("Vale só para esta conversa, em todos os seus aparelhos.",
                                      "この会話だけに適用されます（すべての端末で同じ）。",
                                      "Applies only to this chat, on all your devices."),
                            body);
    note->setWordWrap(true);
    note->setFont(kitFont(12));
    note->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlateLight.name()));
    note->setContentsMargins(4, 8, 4, 0);
    column->addWidget(note);

    DialogOptions options;
    options.navigator = framework::Navigator::of(this);
    auto chosen = showAppDialog(body, options);
    const QVariant answer = co_await std::move(chosen);
    // Choosing an option delivers a string; any other way of closing becomes the empty mode, which
    // the next line treats as no choice.
    const QString mode = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    // Compared with the mode the dialog was opened with, not with shown_, which may have changed
    // during the wait. Choosing the marked option therefore closes the dialog without a save.
    if (mode.isEmpty() || mode == shown) co_return;
    auto save = MediaAutoDownload::I().saveConversation(id, mode);
    const std::optional<QString> error = co_await std::move(save);
    if (error) toast(*error);
}

} // namespace zelto
