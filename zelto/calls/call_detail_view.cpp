/*
 * Draws one call record as a scrollable column: the party, its action buttons, an optional note on
 * why calling is not possible, and the party's calls. Nothing is updated in place: each
 * detailChanged signal from the state runs rebuild(), which asks shown() for the record, reads the
 * state's calls and loading flags, and replaces the whole body. Clicks go out through the Actions
 * callbacks, except the load-more button, which asks the state itself and relies on its next
 * signal to redraw.
 */
#include "zelto/calls/call_detail_view.h"

#include "zelto/calls/calls_state.h"
#include "zelto/core/config.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/call_history_strings.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr QRgb kMissedRed = 0xFFDC2626;

// Makes a wrapping label that can be found by its object name. An empty style sets no style sheet,
// so the label keeps the look it inherits.
QLabel *detailLabel(const QString &text, const QString &name, const QString &style = {}) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

// Incoming leaves the switch by break and shares the final return, so a value outside the enum
// still gets a glyph.
QString directionGlyph(const CallRecord &r) {
    switch (callDirection(r)) {
    case CallDirection::Missed: return lucideGlyph(0xe137);
    case CallDirection::Outgoing: return lucideGlyph(0xe139);
    case CallDirection::Incoming: break;
    }
    return lucideGlyph(0xe136);
}

// Turns a colour into style sheet text. The alpha byte is dropped, so 0xFFDC2626 becomes
// "#dc2626".
QString colourName(QRgb rgb) { return QColor::fromRgb(rgb).name(); }

} // namespace

// The direct rebuild() at the end gives the first drawing, since the signal reports only later
// changes. A null state is accepted and leaves the body blank.
CallDetailView::CallDetailView(CallsState *state, std::optional<CallRecord> fallback, Actions actions, QWidget *parent)
    : QScrollArea(parent), state_(state), fallback_(std::move(fallback)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("call-detail"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    if (state_) connect(state_, &CallsState::detailChanged, this, &CallDetailView::rebuild);
    rebuild();
}

// The state's selection wins over the fallback. The state is held by a QPointer, so once it is
// destroyed the test fails and the fallback is returned.
std::optional<CallRecord> CallDetailView::shown() const {
    if (state_ && state_->selected()) return state_->selected();
    return fallback_;
}

void CallDetailView::rebuild() {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    const std::optional<CallRecord> shownRecord = shown();
    // The blank body is still installed, so that no buttons or calls of an earlier record stay on
    // screen. A fallback record alone is not enough, as everything below reads the state.
    if (!shownRecord || !state_) {
        column->addStretch(1);
        setWidget(body);
        return;
    }
    const CallRecord r = *shownRecord;

    // The party.
    auto *header = new QHBoxLayout;
    header->addWidget(new Avatar({.url = AppConfig::absChat(r.avatar()), .name = r.name(), .seed = Json(r.peerId()),
                                  .size = AvatarSize::lg}));
    auto *names = new QVBoxLayout;
    names->addWidget(detailLabel(r.name(), QStringLiteral("call-detail-name"), QStringLiteral("font-size: 20px; font-weight: 600;")));
    // One kind label at most: a record that is both group and phone is shown as a group.
    if (r.isGroup() || r.isPhone())
        names->addWidget(detailLabel(ch(r.isGroup() ? QStringLiteral("group") : QStringLiteral("phone")),
                                     QStringLiteral("call-detail-kind"), QStringLiteral("color: #64748B;")));
    header->addLayout(names, 1);
    column->addLayout(header);

    // What the user can do.
    const bool callable = state_->canStartCall() && r.canCall();
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &key, const QString &name, char32_t glyph, bool enabled) {
        // The theme fills these buttons with the primary colour: the glyph takes the label's colours.
        auto *b = new QPushButton(lucideIcon(glyph, QColor::fromRgba(ThemeColors::onPrimary),
                                             QColor::fromRgba(ThemeColors::disabledInk), 18), ch(key));
        b->setObjectName(name);
        b->setEnabled(enabled);
        buttons->addWidget(b);
        return b;
    };
    // Messaging needs only a conversation, so this button can be enabled while both call buttons
    // are not.
    QPushButton *message = button(QStringLiteral("message"), QStringLiteral("call-detail-message"), 0xe116, r.conversationId() >= 1);
    QPushButton *voice = button(QStringLiteral("audio"), QStringLiteral("call-detail-audio"), 0xe133, callable);
    QPushButton *video = button(QStringLiteral("video"), QStringLiteral("call-detail-video"), 0xe1a5, callable);
    buttons->addStretch(1);
    // The click comes after rebuild() has returned, so each handler keeps its own copy of the
    // record. The callbacks are tested because calling an empty std::function throws.
    connect(message, &QPushButton::clicked, this, [this, r] { if (actions_.message) actions_.message(r); });
    connect(voice, &QPushButton::clicked, this, [this, r] { if (actions_.call) actions_.call(r, false); });
    connect(video, &QPushButton::clicked, this, [this, r] { if (actions_.call) actions_.call(r, true); });
    column->addLayout(buttons);
    // At most one note, with group ahead of phone. The general note appears only when a
    // conversation exists; a one-to-one record without one gets disabled buttons and no
    // explanation.
    QString note;
    if (r.isGroup()) note = ch(QStringLiteral("group_unavailable"));
    else if (r.isPhone()) note = ch(QStringLiteral("phone_unavailable"));
    else if (!callable && r.conversationId() > 0) note = ch(QStringLiteral("person_unavailable"));
    if (!note.isEmpty())
        column->addWidget(detailLabel(note, QStringLiteral("call-detail-unavailable"), QStringLiteral("color: #64748B;")));

    // The party's calls.
    if (r.conversationId() > 0 || r.id() > 0) {
        const CallsState::DetailCalls calls = state_->detailCalls(r);
        // Further pages count only when the entries come from the party's own history. With 20
        // entries the title then ends in "(20+)", otherwise in "(20)".
        const bool more = calls.fromParty && state_->partyHasMore();
        column->addSpacing(12);
        column->addWidget(detailLabel(ch(QStringLiteral("calls")) + QStringLiteral(" (") +
                                          QString::number(calls.entries.size()) + (more ? QStringLiteral("+") : QString()) +
                                          u')',
                                      QStringLiteral("call-detail-history-title"), QStringLiteral("font-weight: 600;")));
        if (calls.entries.isEmpty()) {
            // An empty list has two meanings: still loading, shown as a bar, or loaded with
            // nothing in it, shown as text.
            if (state_->partyLoading()) {
                auto *bar = new QProgressBar;
                bar->setObjectName(QStringLiteral("call-detail-progress"));
                // Equal minimum and maximum make Qt show a busy indicator instead of a percentage.
                bar->setRange(0, 0);
                bar->setTextVisible(false);
                bar->setFixedHeight(2);
                column->addWidget(bar);
            } else {
                column->addWidget(detailLabel(ch(QStringLiteral("empty")), QStringLiteral("call-detail-empty")));
            }
        }
        for (const CallRecord &e : calls.entries) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("call-detail-event-%1").arg(e.id()));
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 4, 0, 4);
            const QString colour = colourName(e.missed() ? kMissedRed : ThemeColors::primary);
            auto *icon = new QLabel(directionGlyph(e));
            icon->setFont(lucideFont(16));
            icon->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
            row->addWidget(icon);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(new QLabel(callDateText(e)));
            // The phone mark is left out here because the duration line below adds it; passing
            // true would show it twice.
            auto *kind = new QLabel(callKindText(e, false));
            if (e.missed()) kind->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(kMissedRed)));
            texts->addWidget(kind);
            QString tail = callDurationText(e);
            if (e.isPhone()) tail += QStringLiteral(" · ") + ch(QStringLiteral("phone"));
            if (e.isGroup()) tail += QStringLiteral(" · ") + ch(QStringLiteral("group"));
            auto *duration = new QLabel(tail);
            duration->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
            texts->addWidget(duration);
            row->addLayout(texts, 1);
            column->addWidget(line);
        }
        if (more) {
            auto *loadMore = new QPushButton(ch(QStringLiteral("more")));
            loadMore->setObjectName(QStringLiteral("call-detail-more"));
            // While a page loads the button stays in place but disabled, so a second click cannot
            // ask for the same page again.
            loadMore->setEnabled(!state_->partyLoading());
            connect(loadMore, &QPushButton::clicked, this, [this, r] {
                // The state is tested again at click time, as it may have gone since the button
                // was made. The load runs detached, so the click handler does not wait for it.
                if (state_) framework::detach(state_->loadContactHistory(r, true), QStringLiteral("party calls"));
            });
            column->addWidget(loadMore, 0, Qt::AlignLeft);
        }
    }
    // Takes up the spare height, so a short detail stays at the top instead of being spread out.
    column->addStretch(1);
    // Installed last, when the layout is complete. QScrollArea takes ownership of the new body and
    // deletes the previous one with its child widgets, so no pointer to them may be kept across a
    // rebuild.
    setWidget(body);
}

} // namespace zelto
