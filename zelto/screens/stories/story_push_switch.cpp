/*
 * Draws an on/off switch and runs the card around it, whose truth is push_ (none until known) and
 * busy_ (a save is running). load() fills push_ once, from the server or the store, a click goes
 * through set(), and both end in sync(), which copies the two fields onto the switch. The button's
 * own checked state is only a display: a click flips it first, and sync() brings it back in line
 * with push_. Both coroutines await through framework::guarded and leave the card untouched when
 * that yields nothing.
 */
#include "zelto/screens/stories/story_push_switch.h"

#include "zelto/api/stories_api.h"
#include "zelto/api/stories_store.h"
#include "zelto/core/api.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zelto {

namespace {
constexpr char32_t kGlyphBellRing = 0xe224;
} // namespace

StorySwitch::StorySwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void StorySwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    QColor track = on ? palette::kPrimaryBright : QColor(0xCB, 0xD5, 0xE1);
    if (!isEnabled()) track.setAlpha(140);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setBrush(Qt::white);
    // The knob keeps 3 pixels of track around it: at 44 by 26 it is 20 across, and its left edge
    // goes from 3 when off to 44 - 20 - 3 = 21 when on.
    const double d = height() - 6;
    p.drawEllipse(QRectF(on ? width() - d - 3 : 3, 3, d, d));
}

StoryPushSwitchCard::StoryPushSwitchCard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("story-push-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 0);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    auto *icon = new QLabel(lucideGlyph(kGlyphBellRing), row);
    icon->setFont(lucideFont(20));
    icon->setStyleSheet(QStringLiteral("color: #0A58CA;"));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(zelto::tr("Avisar quando alguém postar um story", "ストーリーが投稿されたら知らせる",
                                       "Notify me when someone posts a story"),
                             row);
    title->setFont(kitFont(14, QFont::DemiBold));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: #0F172A;"));
    texts->addWidget(title);
    auto *subtitle = new QLabel(zelto::tr("Aviso discreto, sem som, só das 8 às 18 h. No máximo um por pessoa a cada 3 h.",
                                          "音なしの控えめな通知で、8〜18時のみ。同じ人からは3時間に1回まで。",
                                          "Quiet notice, no sound, only from 8 am to 6 pm. At most one per person every 3 h."),
                                row);
    subtitle->setFont(kitFont(12));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: #64748B;"));
    texts->addWidget(subtitle);
    h->addLayout(texts, 1);
    switch_ = new StorySwitch(row);
    switch_->setObjectName(QStringLiteral("story-push-switch"));
    // clicked comes from a press or click(), not from setChecked(), so sync() can't start a save.
    // `checked` is the state after the flip, hence the value to save.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (!push_ || busy_) {
            sync();  // not movable yet: the switch stays where it was
            return;
        }
        framework::detach(set(checked), QStringLiteral("story push"));
    });
    h->addWidget(switch_, 0, Qt::AlignVCenter);
    outer->addWidget(new QCard(row, QMargins(0, 0, 0, 0), QMargins(), {}, Qt::white, this));
    // Shows the unknown state first, on and disabled; load() then settles it, at once when signed
    // out.
    sync();
    framework::detach(load(), QStringLiteral("story prefs"));
}

void StoryPushSwitchCard::sync() {
    // Keeps setChecked() from emitting toggled to listeners for a change that only mirrors push_.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(push_.value_or(true));
    switch_->setEnabled(push_.has_value() && !busy_);
}

QCoro::Task<void> StoryPushSwitchCard::load() {
    if (Session::I().userId() < 1) {
        // Signed out there is no one to ask: the store's value stands.
        push_ = StoriesStore::I().pushEnabled;
        sync();
        co_return;
    }
    bool failed = false;
    Json reply;
    try {
        auto asking = framework::guarded(this, Api::I().chat(QStringLiteral("story_prefs")));
        const std::optional<Json> answer = co_await std::move(asking);
        if (!answer) co_return;
        reply = *answer;
    } catch (...) {
        // Only noted here; the store's value is chosen below, after the check that push_ is still
        // unknown.
        failed = true;
    }
    // A change made meanwhile stays.
    if (push_) co_return;
    push_ = failed ? StoriesStore::I().pushEnabled : asBool(json_fields::at(asMap(reply), "push_enabled"));
    sync();
}

QCoro::Task<void> StoryPushSwitchCard::set(bool value) {
    // The new value shows before the server has confirmed it. busy_ disables the switch meanwhile,
    // so one save runs at a time and `!value` in the handler below is still the value from before
    // the click.
    busy_ = true;
    push_ = value;
    sync();
    try {
        auto saving = framework::guarded(this, StoriesApi::savePush(value));
        const std::optional<bool> saved = co_await std::move(saving);
        if (!saved) co_return;
        // The server's answer wins, even where it differs from the value asked for.
        push_ = *saved;
    } catch (...) {
        // std::current_exception() holds the error only inside the handler, so the text is made
        // here.
        toast(apiErrorText(std::current_exception()));
        push_ = !value;
    }
    busy_ = false;
    sync();
}

} // namespace zelto
