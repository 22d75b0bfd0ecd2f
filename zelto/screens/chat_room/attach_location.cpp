/*
 * Builds the sheet for sharing a location and runs everything that follows the choice. Each button
 * closes the sheet with a string, which showLocationShareSheet awaits and passes to
 * shareLocationChoice. That coroutine goes through access, position fix, server request, local
 * store and live service in this order, and each step needs the result of the one before. A failed
 * fix or a refused request ends it with a toast, and the message list is re-read only at the end,
 * detached from the flow.
 */
#include "zelto/screens/chat_room/attach_location.h"

#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/location.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/precise_location.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kLiveGreen{0x16, 0xA3, 0x4A};

QString sendFailedText() {
    return tr("Não foi possível enviar a localização.", "位置情報を送信できませんでした。", "Could not send the location.");
}

// The refusal text of a failed start: the body's own message when it has one.
QString refusalText(const Json &body) {
    // A missing, empty or blank message falls back to the general text, so the toast is never
    // empty.
    const QString message = asStr(json_fields::at(body, "message")).trimmed();
    return message.isEmpty() ? sendFailedText() : message;
}

QLabel *textLabel(const QString &text, int px, const QColor &color, QFont::Weight weight = QFont::Normal) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    // Lets clicks fall through to the button the label lies on; otherwise the text would cover
    // part of the row's clickable area.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A button as tall as the wrapped texts of its layout need.
class LocationSheetRow final : public QPushButton {
public:
    LocationSheetRow() {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The wrapped labels need more lines in a narrower sheet, so the height has to be asked for at
    // the actual width.
    bool hasHeightForWidth() const override { return layout() != nullptr; }
    int heightForWidth(int w) const override {
        return layout() ? layout()->totalHeightForWidth(w) : QPushButton::heightForWidth(w);
    }
    // The button has no text or icon of its own, so the base class would size it as an empty
    // button. The layout answers instead, once there is one.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
};

// The row of the static share: a map pin in a light blue circle, the text and its line below.
QPushButton *staticRow() {
    auto *row = new LocationSheetRow;
    row->setObjectName(QStringLiteral("loc-static"));
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton#loc-static { background: white; border: 1px solid %1; border-radius: 12px; }"
                                      "QPushButton#loc-static:hover { background: %2; }")
                           .arg(palette::kBorder.name(), palette::kTint.name()));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(12);
    auto *pin = new QLabel(QStringLiteral("place"));
    pin->setObjectName(QStringLiteral("loc-static-icon"));
    pin->setFont(materialFont(22, true));
    pin->setAlignment(Qt::AlignCenter);
    pin->setFixedSize(40, 40);
    pin->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 20px;")
                           .arg(palette::kPrimary.name(), palette::kBlueTint.name()));
    pin->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(pin, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(tr("Enviar localização atual", "現在地を送信", "Send current location"), 15,
                               palette::kInk, QFont::DemiBold));
    texts->addWidget(textLabel(tr("Um ponto fixo no mapa, com a precisão de agora.", "今の精度で、地図上に1点を送ります。",
                                  "One fixed point on the map, with the accuracy you have now."),
                               13, palette::kSlateLight));
    h->addLayout(texts, 1);
    // The string becomes the result of the sheet. Any choice that doesn't start with "live" is
    // handled as one fixed point.
    QObject::connect(row, &QPushButton::clicked, row, [row] { closeDialog(row, QStringLiteral("static")); });
    return row;
}

// The choice serves twice: "live-15" makes the object name "loc-live-15" and is also the sheet's
// result. shareLocationChoice reads the minutes from its last part, so a new duration must keep
// the form "live-" plus minutes.
QPushButton *liveButton(const QString &choice, const QString &label) {
    auto *b = new QPushButton(label);
    b->setObjectName(QStringLiteral("loc-") + choice);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1.5px solid %1; border-radius: 10px; "
                                    "font-weight: 600; padding: 8px 6px; } QPushButton:hover { background: #F0FDF4; }")
                         .arg(kLiveGreen.name()));
    QObject::connect(b, &QPushButton::clicked, b, [b, choice] { closeDialog(b, choice); });
    return b;
}

// The sync function is optional; without it the coroutine ends at once.
QCoro::Task<void> resync(qint64 conversationId) {
    auto &sync = ChatController::I().seams.syncConversation;
    if (!sync) co_return;
    // By now the server has accepted the request, so a failed re-read is dropped silently instead
    // of looking like a failed share.
    try {
        auto running = sync(conversationId, false);
        co_await std::move(running);
    } catch (const std::exception &) {
    }
}

} // namespace

QWidget *buildLocationShareSheet() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("location-share-sheet"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(4, 4, 4, 8);
    col->setSpacing(12);
    col->addWidget(textLabel(tr("Enviar localização", "位置情報を送信", "Send location"), 17, palette::kInk, QFont::Bold));
    col->addWidget(staticRow());

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto *mark = new QLabel(QStringLiteral("share_location"));
    mark->setFont(materialFont(18, true));
    mark->setStyleSheet(QStringLiteral("color: %1;").arg(kLiveGreen.name()));
    heading->addWidget(mark);
    heading->addWidget(textLabel(tr("Compartilhar em tempo real", "リアルタイムで共有", "Share live location"), 15, kLiveGreen,
                                 QFont::DemiBold),
                       1);
    col->addSpacing(4);
    col->addLayout(heading);
    col->addWidget(textLabel(
        tr("Todos desta conversa veem você se mover no mapa até o tempo acabar ou você parar — também com o app em segundo plano (com notificação).",
           "時間が終わるか停止するまで、このトークの全員が地図上であなたの動きを見られます（バックグラウンドでも。通知が表示されます）。",
           "Everyone in this chat sees you move on the map until time runs out or you stop — also with the app in the background (with a notification)."),
        13, palette::kSlateLight));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(liveButton(QStringLiteral("live-15"), tr("15 min", "15分", "15 min")), 1);
    buttons->addWidget(liveButton(QStringLiteral("live-60"), tr("1 hora", "1時間", "1 hour")), 1);
    buttons->addWidget(liveButton(QStringLiteral("live-480"), tr("8 horas", "8時間", "8 hours")), 1);
    col->addLayout(buttons);
    return content;
}

QCoro::Task<void> showLocationShareSheet(QWidget *context, qint64 conversationId) {
    // The context can be destroyed while the sheet is open; the guarded pointer then turns null
    // and shareLocationChoice stops before its first step.
    QPointer<QWidget> at(context);
    auto shown = showAdaptiveSheet(context, [] { return buildLocationShareSheet(); });
    const QVariant result = co_await std::move(shown);
    // A dismissed sheet gives no string, which becomes the empty choice that ends the flow
    // quietly.
    const QString choice = result.typeId() == QMetaType::QString ? result.toString() : QString();
    auto flow = shareLocationChoice(at, conversationId, choice);
    co_await std::move(flow);
}

QCoro::Task<void> shareLocationChoice(QPointer<QWidget> context, qint64 conversationId, QString choice) {
    if (choice.isEmpty() || !context) co_return;
    const bool live = choice.startsWith(QLatin1String("live"));
    // The minutes follow the last dash: "live-480" gives 480. A static share passes 60 along with
    // live set to false.
    const int minutes = live ? choice.section(u'-', -1).toInt() : 60;
    // The purpose differs because a live share goes on after this flow, while a static one needs a
    // single fix.
    auto ensuring = LocationAccess::ensure(context, live ? LocationPurpose::Live : LocationPurpose::Share);
    if (!co_await std::move(ensuring)) co_return;
    // From here on the context is no longer used, so the flow runs to its end even if the window
    // it started from is closed.
    toast(tr("Pegando sua localização…", "現在地を取得しています…", "Getting your location…"));
    auto locating = LocationAccess::current();
    const std::optional<platform::PositionFix> fix = co_await std::move(locating);
    if (!fix) {
        toast(tr("Não foi possível pegar a posição agora (sem sinal de GPS/Wi\u2011Fi). Tente de novo em instantes.",
                 "今は位置を取得できません（GPS／Wi\u2011Fi の電波がありません）。少ししてからお試しください。",
                 "Could not get your position right now (no GPS/Wi\u2011Fi signal). Please try again shortly."));
        co_return;
    }
    // Declared outside the try block because the checks below still read it.
    Json reply;
    try {
        auto starting = LocationApi::start(conversationId, *fix, live, minutes);
        reply = co_await std::move(starting);
    } catch (const ApiException &e) {
        toast(refusalText(e.body));
        co_return;
    }
    // A 2xx answer with "ok" false is a refusal like any other.
    if (const Json &ok = json_fields::at(reply, "ok"); ok.is_boolean() && !ok.get<bool>()) {
        toast(refusalText(reply));
        co_return;
    }
    const Json &share = json_fields::at(reply, "share");
    // A missing, null or empty share leaves nothing to record. For a static choice that passes
    // silently, and the re-read below still runs.
    if (share.is_object() && !share.empty()) {
        // The share is in the store before the live service starts, so the service never runs for
        // a share the store hasn't been given.
        LocationStore::I().apply(share);
        if (live) {
            auto starting = LiveShareService::I().start(LiveShare(share));
            co_await std::move(starting);
        }
    } else if (live) {
        // Nothing will be sent: the user who asked to share for hours must know.
        toast(sendFailedText());
    }
    // Detached, so the caller's await ends without waiting for the re-read. It also runs when the
    // answer held no share.
    framework::detach(resync(conversationId), QStringLiteral("location message resync"));
}

} // namespace zelto
