#include "zelto/widgets/location_history.h"

#include "zelto/core/api.h"
#include "zelto/core/format.h"
#include "zelto/core/location.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/location_log.h"
#include "zelto/widgets/zelto_map.h"

#include "framework/task.h"
#include "orvane_lang_picker/flags.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

using json_fields::at;
using json_fields::has;

const QStringList kHistFlagCodes = {"jp", "br", "us", "gb", "ph", "cn", "vn", "es", "mm", "bd"};

QString histRecordCount(qint64 n) {
    const QString c = QString::number(n);
    return zelto::tr(c + " registro(s)", c + "件", c + " record(s)");
}

double histCoord(const Json &v) {
    bool ok = false;
    const double d = asStr(v).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

bool histHasPosition(const Json &g) {
    return !asBool(at(g, "ip_only")) && has(g, "lat") && !at(g, "lat").is_null() && has(g, "lng") &&
           !at(g, "lng").is_null();
}

// hours and minutes of a record time; "" when it does not parse.
QString histHm(const Json &v) {
    const auto t = parseLocationDateTime(asStr(v));
    return t ? t->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

QLabel *histLabel(const QString &text, int px, const QColor &color, QFont::Weight w = QFont::Normal) {
    auto *l = new QLabel(text);
    l->setFont(kitFont(px, w));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// A row that runs `onTap` when clicked.
class HistTapRow : public QWidget {
public:
    explicit HistTapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QPushButton *histChip(const QString &name, const QString &label, bool selected, std::function<void()> onTap) {
    auto *b = new QPushButton(label);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setFont(kitFont(12, selected ? QFont::DemiBold : QFont::Normal));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(selected ? QStringLiteral("QPushButton{background:#DBEAFE;color:#1D4ED8;border:1px solid #93C5FD;"
                                               "border-radius:14px;padding:4px 10px;}")
                              : QStringLiteral("QPushButton{background:white;color:#334155;border:1px solid #E2E8F0;"
                                               "border-radius:14px;padding:4px 10px;}"));
    QObject::connect(b, &QPushButton::clicked, b, [b, onTap = std::move(onTap)] {
        b->setChecked(!b->isChecked());  // the view decides the selection on its rebuild
        onTap();
    });
    return b;
}

QWidget *histFlag(const QString &countryCode) {
    const QString code = countryCode.toLower();
    if (kHistFlagCodes.contains(code)) return new orvane_lang_picker::OrvaneFlag(code, 22);
    auto *box = histLabel(code.isEmpty() ? QStringLiteral("?") : code.toUpper(), 10, palette::kSlate, QFont::Bold);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedSize(26, 18);
    box->setStyleSheet(QStringLiteral("background:#E2E8F0;border-radius:4px;"));
    return box;
}

} // namespace

LocationHistoryView::LocationHistoryView(std::optional<qint64> userId, std::function<QCoro::Task<void>()> onDeleteAll,
                                         QWidget *header, QWidget *parent)
    : QWidget(parent), userId_(userId), onDeleteAll_(std::move(onDeleteAll)), header_(header) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    map_ = new ZeltoMap(ZeltoMap::Inputs{});
    map_->setObjectName(QStringLiteral("history-map"));
    map_->hide();
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("loc-history"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(map_, 1);
    row->addWidget(scroll_, 0);
    if (header_) header_->setParent(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreIfShort(); });
    rebuild();
    framework::detach(_load(), QStringLiteral("location history"));
}

LocationHistoryView::~LocationHistoryView() = default;

void LocationHistoryView::_mergeDays(Json &days, const Json &newDays) {
    if (!days.is_array()) days = Json::array();
    for (const Json &nd : asList(newDays)) {
        if (!nd.is_object()) continue;
        if (days.empty() || at(days.back(), "date") != at(nd, "date")) {
            days.push_back(nd);
            continue;
        }
        Json &last = days.back();
        Json oldGroups = asList(at(last, "groups"));
        Json newGroups = asList(at(nd, "groups"));
        if (!oldGroups.empty() && !newGroups.empty() && at(oldGroups.back(), "key") == at(newGroups.front(), "key")) {
            Json &g = oldGroups.back();
            const Json cont = newGroups.front();
            newGroups.erase(newGroups.begin());
            g["count"] = asInt(at(g, "count")) + asInt(at(cont, "count"));
            g["from"] = at(cont, "from");
            Json items = asList(at(g, "items"));
            for (const Json &it : asList(at(cont, "items"))) items.push_back(it);
            g["items"] = items;
            Json platforms = Json::array();
            auto addPlatform = [&platforms](const Json &p) {
                if (std::find(platforms.begin(), platforms.end(), p) == platforms.end()) platforms.push_back(p);
            };
            for (const Json &p : asList(at(g, "platforms"))) addPlatform(p);
            for (const Json &p : asList(at(cont, "platforms"))) addPlatform(p);
            g["platforms"] = platforms;
        }
        for (const Json &g : newGroups) oldGroups.push_back(g);
        const qint64 count = asInt(at(last, "count")) + asInt(at(nd, "count"));
        last["groups"] = oldGroups;
        last["count"] = count;
    }
}

QList<MapPin> LocationHistoryView::_placePins(const Json &days) {
    QList<MapPin> pins;
    QSet<QString> seen;
    for (const Json &d : asList(days)) {
        for (const Json &g : asList(at(d, "groups"))) {
            if (!g.is_object() || !histHasPosition(g)) continue;
            const QString key = asStr(at(g, "key"));
            if (seen.contains(key)) continue;
            seen.insert(key);
            MapPin pin;
            pin.id = key;
            pin.point = map::LatLng{histCoord(at(g, "lat")), histCoord(at(g, "lng"))};
            pin.name = asStr(at(g, "place"));
            pin.active = true;
            pin.isPlace = true;
            pins << pin;
        }
    }
    return pins;
}

QCoro::Task<void> LocationHistoryView::_load(bool more) {
    // A first page may start while a load runs (a filter change): the generation drops the older one.
    if (more && (!next_ || loading_)) co_return;
    const int gen = ++generation_;
    loading_ = true;
    if (!more) error_.clear();
    rebuild();
    QPointer<LocationHistoryView> self(this);
    std::optional<Json> cont = more ? next_ : std::nullopt;
    try {
        auto call = LocationApi::historyDays(app_, cont, period_, platform_, userId_);
        const Json reply = co_await std::move(call);
        if (!self || self->generation_ != gen) co_return;
        if (!more) days_ = Json::array();
        Json newDays = Json::array();
        for (const Json &d : asList(at(reply, "days")))
            if (d.is_object()) newDays.push_back(d);
        _mergeDays(days_, newDays);
        const Json &facets = asMap(at(reply, "facets"));
        platformFacets_ = Json::array();
        for (const Json &f : asList(at(facets, "platforms")))
            if (f.is_object()) platformFacets_.push_back(f);
        appFacets_ = Json::array();
        for (const Json &f : asList(at(facets, "apps")))
            if (f.is_object()) appFacets_.push_back(f);
        const Json &nx = at(reply, "next");
        next_ = nx.is_object() ? std::optional<Json>(nx) : std::nullopt;
        retentionDays_ = static_cast<int>(asInt(at(reply, "retention_days"), 30));
        loaded_ = true;
    } catch (const ApiException &e) {
        if (!self || self->generation_ != gen) co_return;
        const QString m = asStr(at(e.body, "message"));
        error_ = m.isEmpty() ? e.message : m;
    } catch (const std::exception &) {
        if (!self || self->generation_ != gen) co_return;
        error_ = zelto::tr("Não foi possível carregar.", "読み込めませんでした。", "Could not load.");
    }
    loading_ = false;
    rebuild();
    loadMoreIfShort();
}

void LocationHistoryView::_set(std::optional<QString> period, std::optional<QString> platform,
                               std::optional<QString> app) {
    if (period) period_ = *period;
    if (platform) platform_ = *platform;
    if (app) app_ = *app;
    expanded_.clear();
    rebuild();
    framework::detach(_load(), QStringLiteral("location history"));
}

void LocationHistoryView::onScroll() {
    QScrollBar *bar = scroll_->verticalScrollBar();
    if (next_ && !loading_ && bar->value() > bar->maximum() - kPageAhead)
        framework::detach(_load(true), QStringLiteral("location history page"));
}

// A page that does not fill the view leaves nothing to scroll: load on until it does.
void LocationHistoryView::loadMoreIfShort() {
    if (!next_ || loading_ || !isVisible()) return;
    if (scroll_->verticalScrollBar()->maximum() <= 0)
        framework::detach(_load(true), QStringLiteral("location history page"));
}

bool LocationHistoryView::mapShown() const { return wideShown_; }

bool LocationHistoryView::headerShown() const { return header_ && !wideShown_ && header_->parentWidget() == content_; }

void LocationHistoryView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom && !_placePins(days_).isEmpty();
    if (wide != wideShown_ || event->oldSize().width() != event->size().width()) rebuild();
}

void LocationHistoryView::tapGroup(const QString &identity) {
    const int hash = identity.lastIndexOf(u'#');
    if (hash < 0) return;
    const QString date = identity.left(hash);
    const int index = identity.mid(hash + 1).toInt();
    for (const Json &d : asList(days_)) {
        if (asStr(at(d, "date")) != date) continue;
        const Json &groups = asList(at(d, "groups"));
        if (index < 0 || index >= int(groups.size())) return;
        const Json &g = groups[std::size_t(index)];
        if (asInt(at(g, "count")) > 1) {
            if (expanded_.contains(identity)) expanded_.remove(identity);
            else expanded_.insert(identity);
        }
        if (histHasPosition(g)) focus_ = map::LatLng{histCoord(at(g, "lat")), histCoord(at(g, "lng"))};
        rebuild();
        return;
    }
}

void LocationHistoryView::rebuild() {
    const QList<MapPin> pins = width() >= kWideFrom ? _placePins(days_) : QList<MapPin>{};
    wideShown_ = !pins.isEmpty();
    const int scrollValue = scroll_->verticalScrollBar()->value();

    if (header_) {
        header_->hide();
        header_->setParent(this);
    }
    // The old rows go later: a chip or a row may be the one whose tap rebuilds.
    auto retireOld = [this] {
        if (QWidget *old = scroll_->takeWidget()) {
            old->hide();
            old->deleteLater();
        }
    };
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loc-history-content"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 8, 12, 0);
    col->setSpacing(8);
    if (header_ && !wideShown_) {
        col->addWidget(header_);
        header_->show();
    }
    col->addWidget(filters());
    if (!error_.isEmpty()) {
        auto *e = histLabel(error_, 13, QColor(0xDC, 0x26, 0x26));
        e->setObjectName(QStringLiteral("loc-history-error"));
        e->setWordWrap(true);
        col->addWidget(e);
    }
    if (!loaded_ && error_.isEmpty()) col->addWidget(new Spinner(22), 0, Qt::AlignHCenter);
    if (loaded_ && days_.empty() && error_.isEmpty()) {
        auto *empty = new EmptyState(zelto::tr("Sem registros neste período.", "この期間の記録はありません。",
                                        "No records in this period."),
                                     lucide::kPin);
        empty->setObjectName(QStringLiteral("loc-history-empty"));
        col->addWidget(empty);
    }
    for (const Json &d : asList(days_)) col->addWidget(day(d));
    if (next_) {
        auto *more = new Spinner(16);
        more->setObjectName(QStringLiteral("loc-history-more"));
        col->addWidget(more, 0, Qt::AlignHCenter);
    }
    if (loaded_) {
        const QString n = QString::number(retentionDays_);
        auto *note = histLabel(zelto::tr("Os registros são apagados sozinhos depois de " + n + " dias.",
                                  "記録は" + n + "日後に自動で削除されます。",
                                  "Records are deleted automatically after " + n + " days."),
                               11, palette::kSlateLight);
        note->setObjectName(QStringLiteral("loc-history-retention"));
        note->setWordWrap(true);
        col->addWidget(note);
    }
    if (onDeleteAll_ && !days_.empty()) {
        auto *del = new QPushButton(lucideIcon(lucide::kTrash, QColor(0xDC, 0x26, 0x26), 16),
                                    zelto::tr("Apagar meu histórico", "自分の履歴を削除", "Delete my history"));
        del->setObjectName(QStringLiteral("loc-history-delete"));
        del->setStyleSheet(QStringLiteral("QPushButton{color:#DC2626;background:#FEF2F2;border:none;border-radius:10px;"
                                          "padding:8px 14px;}"));
        connect(del, &QPushButton::clicked, this, [this] { runDelete(); });
        col->addWidget(del, 0, Qt::AlignLeft);
    }
    col->addSpacing(28);
    col->addStretch(1);

    if (wideShown_) {
        map_->setInputs(ZeltoMap::Inputs{pins, true, std::nullopt,
                                         zelto::tr("Histórico de localização", "位置情報の履歴", "Location history"), focus_});
        map_->show();
        layout()->setContentsMargins(0, 0, 0, 0);
        static_cast<QHBoxLayout *>(layout())->setStretch(0, 1);
        scroll_->setFixedWidth(std::clamp(int(0.4 * width()), 380, 540));
        map_->setContentsMargins(12, 12, 12, 12);
    } else {
        map_->hide();
        scroll_->setMinimumWidth(0);
        scroll_->setMaximumWidth(QWIDGETSIZE_MAX);
        if (width() >= kWideFrom) content->setMaximumWidth(820);
    }
    if (!wideShown_ && width() >= kWideFrom) {
        auto *holder = new QWidget;
        auto *h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        h->addWidget(content, 100);
        h->addStretch(1);
        retireOld();
        scroll_->setWidget(holder);
    } else {
        retireOld();
        scroll_->setWidget(content);
    }
    content_ = content;
    scroll_->verticalScrollBar()->setValue(scrollValue);
}

QWidget *LocationHistoryView::filters() {
    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("loc-history-filters"));
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, Qt::white);
    band->setPalette(pal);
    auto *col = new QVBoxLayout(band);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    auto addRow = [col](QList<QWidget *> chips, QWidget *trailing = nullptr) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        for (QWidget *c : chips) row->addWidget(c);
        row->addStretch(1);
        if (trailing) row->addWidget(trailing);
        col->addLayout(row);
    };
    QList<QWidget *> periods;
    const QList<std::pair<QString, QString>> periodChips = {
        {QStringLiteral("today"), zelto::tr("Hoje", "今日", "Today")},
        {QStringLiteral("7d"), zelto::tr("7 dias", "7日間", "7 days")},
        {QStringLiteral("30d"), zelto::tr("30 dias", "30日間", "30 days")},
    };
    for (const auto &[value, label] : periodChips)
        periods << histChip("loc-p-" + value, label, period_ == value, [this, v = value] { _set(v); });
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("loc-history-refresh"));
    refresh->setIcon(lucideIcon(lucide::kRotateCcw, palette::kSlate, 16));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this,
            [this] { framework::detach(_load(), QStringLiteral("location history")); });
    addRow(periods, refresh);

    auto facetRow = [&](const Json &facets, const QString &selected, const QString &prefix, const QString &allLabel,
                        QString (*label)(const QString &), bool platform) {
        if (facets.size() < 2 && selected.isEmpty()) return;
        QList<QWidget *> chips;
        chips << histChip(prefix, allLabel, selected.isEmpty(), [this, platform] {
            if (platform) _set(std::nullopt, QString());
            else _set(std::nullopt, std::nullopt, QString());
        });
        for (const Json &f : facets) {
            const QString id = asStr(at(f, "id"));
            chips << histChip(prefix + id, label(id) + " · " + QString::number(asInt(at(f, "count"))), selected == id,
                              [this, id, platform] {
                                  if (platform) _set(std::nullopt, id);
                                  else _set(std::nullopt, std::nullopt, id);
                              });
        }
        addRow(chips);
    };
    facetRow(platformFacets_, platform_, QStringLiteral("loc-d-"),
             zelto::tr("Todos os aparelhos", "すべての端末", "All devices"), locPlatformLabel, true);
    facetRow(appFacets_, app_, QStringLiteral("loc-a-"), zelto::tr("Todos os apps", "すべてのアプリ", "All apps"), locAppLabel,
             false);
    return band;
}

QWidget *LocationHistoryView::day(const Json &d) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(4);
    auto *head = new QHBoxLayout;
    const QString dateText = asStr(at(d, "date"));
    const auto parsed = parseLocationDateTime(dateText);
    head->addWidget(histLabel(parsed ? dayHeader(*parsed) : dateText, 13, palette::kInk, QFont::DemiBold));
    head->addStretch(1);
    head->addWidget(histLabel(histRecordCount(asInt(at(d, "count"))), 11, palette::kSlateLight));
    col->addLayout(head);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    int i = 0;
    for (const Json &g : asList(at(d, "groups"))) {
        if (!g.is_object()) continue;
        if (i > 0) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
            rows->addWidget(line);
        }
        rows->addWidget(group(dateText, i, g));
        ++i;
    }
    col->addWidget(new QCard(list, QMargins(0, 0, 0, 0)));
    return box;
}

QWidget *LocationHistoryView::group(const QString &date, int index, const Json &g) {
    const QString identity = date + "#" + QString::number(index);
    const bool open = expanded_.contains(identity);
    const qint64 count = asInt(at(g, "count"));
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *row = new HistTapRow([this, identity] { tapGroup(identity); });
    row->setObjectName("loc-group-" + identity);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(10);
    h->addWidget(histFlag(asStr(at(g, "country_code"))), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QString title;
    if (asBool(at(g, "ip_only")))
        title = zelto::tr("Só pelo IP (sem posição aproximada)", "IP のみ（おおよその位置なし）", "IP only (no approximate position)");
    else if (asStr(at(g, "place")).isEmpty())
        title = LocationLogItem(Json::object()).place();
    else
        title = asStr(at(g, "place"));
    auto *t = histLabel(title, 13, palette::kInk, QFont::DemiBold);
    t->setObjectName(QStringLiteral("loc-group-title"));
    t->setWordWrap(true);
    t->setMaximumHeight(QFontMetrics(t->font()).lineSpacing() * 2 + 2);
    texts->addWidget(t);
    QStringList sub;
    const QString from = histHm(at(g, "from"));
    const QString to = histHm(at(g, "to"));
    sub << (from == to ? from : from + "–" + to);
    if (!asStr(at(g, "country_name")).isEmpty()) sub << asStr(at(g, "country_name"));
    sub << histRecordCount(count);
    auto *s = histLabel(sub.join(" · "), 11, palette::kSlateLight);
    s->setObjectName(QStringLiteral("loc-group-subtitle"));
    texts->addWidget(s);
    h->addLayout(texts, 1);
    int shown = 0;
    for (const Json &p : asList(at(g, "platforms"))) {
        if (shown++ >= 3) break;
        auto *icon = new QLabel(lucideGlyph(locPlatformIcon(asStr(p))));
        icon->setFont(lucideFont(15));
        icon->setToolTip(locPlatformLabel(asStr(p)));
        h->addWidget(icon);
    }
    if (count > 1) {
        auto *chev = new QLabel(open ? QStringLiteral("▴") : QStringLiteral("▾"));
        chev->setObjectName(open ? QStringLiteral("loc-group-open") : QStringLiteral("loc-group-closed"));
        h->addWidget(chev);
    }
    col->addWidget(row);
    if (open) {
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("loc-group-items"));
        panel->setStyleSheet(QStringLiteral("background:#F8FAFC;"));
        auto *lines = new QVBoxLayout(panel);
        lines->setContentsMargins(12, 6, 12, 6);
        for (const Json &it : asList(at(g, "items"))) {
            auto *line = new QHBoxLayout;
            auto *time = histLabel(histHm(at(it, "created_at")), 12, palette::kSlate);
            time->setFixedWidth(44);
            line->addWidget(time);
            auto *icon = new QLabel(lucideGlyph(locPlatformIcon(asStr(at(it, "os")))));
            icon->setFont(lucideFont(13));
            line->addWidget(icon);
            QString text = locPlatformLabel(asStr(at(it, "os"))) + " · " + locAppLabel(asStr(at(it, "app")));
            if (asStr(at(it, "policy")) == u"company")
                text += " · " + zelto::tr("política da empresa", "会社のポリシー", "company policy");
            auto *l = new ElidedLabel(text);
            l->setFont(kitFont(12));
            line->addWidget(l, 1);
            lines->addLayout(line);
        }
        col->addWidget(panel);
    }
    return box;
}

void LocationHistoryView::runDelete() {
    if (!onDeleteAll_) return;
    auto run = [](QPointer<LocationHistoryView> self, std::function<QCoro::Task<void>()> del) -> QCoro::Task<void> {
        auto deleting = del();
        co_await std::move(deleting);
        if (self) co_await self->_load();
    };
    framework::detach(run(QPointer<LocationHistoryView>(this), onDeleteAll_), QStringLiteral("location history delete"));
}

} // namespace zelto
