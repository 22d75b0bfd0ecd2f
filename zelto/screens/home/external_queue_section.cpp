/*
 * Picks the outside conversations that still wait for someone and draws them as an amber panel of
 * cards, one card per item under a caption with a count. The free functions filter, sort and word
 * the items without touching widgets; the section's constructor then calls them once per build and
 * keeps nothing but the open action. Fields such as the name or the preview are read straight from
 * each item's JSON. A tap runs that action with its item, and openQueueItem is a coroutine that
 * turns such an item into an open conversation.
 */
#include "zelto/screens/home/external_queue_section.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/format.h"
#include "zelto/core/models/json_read.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

const QColor kQueueAmber{0xB4, 0x53, 0x09};
const QColor kQueueAmberTint{0xFF, 0xFB, 0xEB};
const QColor kQueueAmberBorder{0xFC, 0xD3, 0x4D};
const QColor kQueueGreen{0x15, 0x80, 0x3D};
const QColor kQueueGreenTint{0xDC, 0xFC, 0xE7};
const QColor kQueueAmberChip{0xFE, 0xF3, 0xC7};

// The item's raw JSON is dereferenced here, so it must be set. Callers treat an empty result as
// "field absent" and drop or replace that part of the card.
QString queueText(const ExternalQueueItem &item, const char *key) { return asStr(json_fields::at(*item.raw, key)); }

bool isSiteItem(const ExternalQueueItem &item) { return item.kind() == QLatin1String("site"); }

// A small round amber mark: the header's icon and a card's pending dot.
FilledDot *queueDot(int size, QWidget *parent = nullptr) {
    // Without a parent the dot belongs to nobody until it is added to a layout that is installed
    // on a widget, as the card does with its pending dot.
    auto *dot = new FilledDot(QColor(0xF5, 0x9E, 0x0B), parent);
    dot->setFixedSize(size, size);
    return dot;
}

} // namespace

QList<ExternalQueueItem> waitingSiteItems(const std::optional<ExternalQueue> &queue,
                                          const QList<Conversation> &conversations) {
    // With no queue at all the list is empty, the same result as a queue where nothing waits.
    if (!queue) return {};
    // The ids go into a set first, so each queue item needs one lookup instead of a scan over the
    // conversations.
    QSet<qint64> listed;
    for (const Conversation &c : conversations) listed.insert(c.id);
    QList<ExternalQueueItem> out;
    for (const ExternalQueueItem &item : queue->items)
        if (isSiteItem(item) && !item.isParticipant() && !listed.contains(item.conversationId())) out << item;
    // Pending decides first and the time only breaks ties: a pending item from 09:00 comes before
    // a non-pending one from 11:00. The stable sort keeps the queue's own order for items equal in
    // both.
    std::stable_sort(out.begin(), out.end(), [](const ExternalQueueItem &a, const ExternalQueueItem &b) {
        if (a.pending() != b.pending()) return a.pending();
        return a.lastMessageAt() > b.lastMessageAt();
    });
    return out;
}

// The name's place differs by language, Japanese putting it before the suffix, so each built-in
// language joins its own text. Any other code goes through extraLookup with the English wording.
QString queueAssigneeText(const QString &langCode, const QString &assignedName) {
    if (!assignedName.isEmpty()) {
        if (langCode == QLatin1String("ja")) return assignedName + QStringLiteral(" が担当");
        if (langCode == QLatin1String("en")) return QStringLiteral("With ") + assignedName;
        if (langCode == QLatin1String("pt")) return QStringLiteral("Com ") + assignedName;
        return extraLookup(QStringLiteral("With ") + assignedName);
    }
    if (langCode == QLatin1String("ja")) return QStringLiteral("担当者なし");
    if (langCode == QLatin1String("en")) return QStringLiteral("Unassigned");
    if (langCode == QLatin1String("pt")) return QStringLiteral("Sem responsável");
    return extraLookup(QStringLiteral("Unassigned"));
}

QString queueDefaultTitle() { return tr("AGUARDANDO ATENDIMENTO", "対応待ち", "WAITING FOR THE TEAM"); }

// Of five items with two pending the header shows 2; with none pending it shows 5. An empty list
// gives 0.
int queueHeaderCount(const QList<ExternalQueueItem> &items) {
    const auto pending = std::count_if(items.begin(), items.end(), [](const auto &i) { return i.pending(); });
    return int(pending > 0 ? pending : items.size());
}

QString queueCardTitle(const ExternalQueueItem &item) {
    const QString company = queueText(item, "company");
    return company.isEmpty() ? queueText(item, "name") : queueText(item, "name") + QStringLiteral(" · ") + company;
}

ExternalQueueSection::ExternalQueueSection(QList<ExternalQueueItem> items, QString title, OpenAction open,
                                           QWidget *parent)
    : QWidget(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("external-queue-section"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 8, 10, 10);
    box->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    // The header layout joins the box only further down, so its widgets get this section as parent
    // explicitly.
    header->addWidget(queueDot(8, this));
    auto *caption = new QLabel(title.isEmpty() ? queueDefaultTitle() : title, this);
    caption->setObjectName(QStringLiteral("queue-header-title"));
    caption->setFont(kitFont(11, QFont::Bold, 0.4));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(kQueueAmber.name()));
    header->addWidget(caption);
    auto *badge = new UnreadBadge(queueHeaderCount(items), true, false, this);
    badge->setObjectName(QStringLiteral("queue-header-badge"));
    header->addWidget(badge);
    header->addStretch(1);
    box->addLayout(header);

    for (const ExternalQueueItem &item : items) box->addWidget(card(item));
}

// Builds the content in a plain widget, avatar at the left and up to three lines beside it, and
// wraps it in a clickable QCard. Website items get a larger avatar, a one-line title and a green
// chip; the other kinds get a small avatar, a wrapping title and an amber chip.
QWidget *ExternalQueueSection::card(const ExternalQueueItem &item) {
    const bool site = isSiteItem(item);
    const QString kind = externalKindLabel(item.kind());
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    Avatar::Fields a;
    const QString name = queueText(item, "name");
    // A visitor without a name gets an avatar made from the kind's label.
    a.name = name.isEmpty() ? kind : name;
    // The seed is the negated thread id, so thread 42 seeds with -42 on each rebuild, whatever its
    // name becomes.
    a.seed = Json(-item.threadId());
    a.size = site ? AvatarSize::md : AvatarSize::sm;
    row->addWidget(new Avatar(a), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *first = new QHBoxLayout;
    QLabel *titleLabel = nullptr;
    if (site) {
        titleLabel = new ElidedLabel(queueCardTitle(item));
    } else {
        // Two lines at most: the label wraps, and its height is capped at two lines.
        titleLabel = new QLabel(queueCardTitle(item));
        titleLabel->setWordWrap(true);
        titleLabel->setMaximumHeight(2 * titleLabel->fontMetrics().lineSpacing());
    }
    titleLabel->setObjectName(QStringLiteral("queue-card-title"));
    titleLabel->setFont(kitFont(13, QFont::DemiBold));
    first->addWidget(titleLabel, 1);
    if (const QString time = relTime(json_fields::at(*item.raw, "last_message_at")); !time.isEmpty()) {
        auto *when = new QLabel(time);
        when->setObjectName(QStringLiteral("queue-card-time"));
        when->setFont(kitFont(11));
        when->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlateLight.name()));
        first->addWidget(when, 0, Qt::AlignTop);
    }
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    auto *chip = site ? new Pill(kind, kQueueGreen, kQueueGreenTint) : new Pill(kind, kQueueAmber, kQueueAmberChip);
    chip->setObjectName(QStringLiteral("queue-card-kind"));
    second->addWidget(chip);
    if (const QString code = queueText(item, "context_code"); !code.isEmpty()) {
        auto *codeChip = new Pill(code, palette::kSlate, palette::kTint);
        codeChip->setObjectName(QStringLiteral("queue-card-code"));
        second->addWidget(codeChip);
    }
    auto *assignee = new ElidedLabel(queueAssigneeText(AppLang::current(), queueText(item, "assigned_user_name")));
    assignee->setObjectName(QStringLiteral("queue-card-assignee"));
    assignee->setFont(kitFont(11));
    assignee->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlateLight.name()));
    // The stretch gives the assignee the width the chips leave, and this label is the one that
    // elides when the line is tight.
    second->addWidget(assignee, 1);
    column->addLayout(second);

    if (QString preview = queueText(item, "preview"); !preview.isEmpty()) {
        // The pair is replaced before the single characters; otherwise "a\r\nb" would become "a",
        // two spaces and "b" instead of one space.
        preview.replace(QLatin1String("\r\n"), QLatin1String(" "));
        preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
        preview.replace(QLatin1Char('\r'), QLatin1Char(' '));
        auto *line = new ElidedLabel(preview);
        line->setObjectName(QStringLiteral("queue-card-preview"));
        line->setFont(kitFont(12));
        line->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlate.name()));
        column->addWidget(line);
    }
    // The row is already installed on the body, so adding the column here also hands the labels
    // created without a parent to the body.
    row->addLayout(column, 1);
    if (item.pending()) {
        auto *dot = queueDot(8);
        dot->setObjectName(QStringLiteral("queue-card-pending"));
        row->addWidget(dot, 0, Qt::AlignVCenter);
    }

    // The tap closure checks a guarded pointer, as the section may be gone when it runs. It holds
    // its own copy of the item because the reference points into the constructor's list, which
    // does not outlive construction.
    QPointer<ExternalQueueSection> self(this);
    auto *card = new QCard(body, QMargins(10, 8, 10, 8), QMargins(),
                           [self, item] {
                               if (self && self->open_) self->open_(item);
                           },
                           QColor(255, 255, 255, 217), this);
    card->setObjectName(QStringLiteral("queue-card-") + QString::number(item.threadId()));
    return card;
}

void ExternalQueueSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kQueueAmberBorder, 1));
    p.setBrush(kQueueAmberTint);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget: at a width of 100 the path runs from 0.5 to 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// Both parameters are taken by value so that they live in the coroutine's frame across the wait;
// references could dangle once the caller has returned.
QCoro::Task<void> openQueueItem(QPointer<HomeShell> shell, ExternalQueueItem item) {
    const std::optional<qint64> id = co_await ChatController::I().openExternal(std::move(item));
    // The shell is checked after the wait, since it can be destroyed while the engine is still
    // answering.
    if (id && shell) shell->openConversation(*id);
}

} // namespace zelto
