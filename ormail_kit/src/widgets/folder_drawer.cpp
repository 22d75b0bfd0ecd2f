/*
 * Builds the mail drawer: accounts, folders, tags, page links and a storage box, drawn from
 * AppState and the drawer's own folder_, counts_, tags_ and quota_. rebuild() throws the entries
 * away and makes them again when one of these changes, so an entry holds no state that must
 * outlive a rebuild. _load() fetches tags and quota; a tap goes out through choose() for a folder
 * or tag, push() for a page, and _switchTo() for an account. Requests and pages are awaited in
 * coroutines, which check a QPointer before touching the drawer again because it may be deleted
 * meanwhile.
 */
#include "ormail_kit/src/widgets/folder_drawer.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/screens/calendar_screen.h"
#include "ormail_kit/src/screens/assistant_screen.h"
#include "ormail_kit/src/screens/contacts_screen.h"
#include "ormail_kit/src/screens/folders_screen.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/scheduled_screen.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ormail_kit {

namespace {

// One pill-shaped entry of the drawer.
struct EntryLook {
    // Of avatar, square and icon the first one set is drawn at the left, in that order; icon is
    // used when the other two are empty.
    QString icon;
    std::optional<QColor> square;     // a tag's colour
    std::optional<QString> avatar;    // an account's address
    QColor edge;                      // an account's identity colour
    QString label;
    qint64 number = 0;
    double numberPx = 12.5;
    int indent = 0;
    bool selected = false;
    bool current = false;   // the active account
    bool readOnly = false;
    std::function<void()> onTap;
    // Asked at the moment of the click, not when the entry is built; an empty function means the
    // entry is always enabled.
    std::function<bool()> enabled;
};

// Paints itself from a look that never changes; for a different look rebuild() makes a new entry.
class DrawerEntry : public QWidget {
public:
    DrawerEntry(EntryLook look, QWidget *parent = nullptr) : QWidget(parent), look_(std::move(look)) {
        setFixedHeight(FolderDrawer::kEntryHeight);
        setCursor(Qt::PointingHandCursor);
        setToolTip(look_.label);
    }
    const EntryLook &look() const { return look_; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (!rect().contains(e->position().toPoint()) || !look_.onTap) return;
        if (look_.enabled && !look_.enabled()) return;
        const auto tap = look_.onTap;  // the tap may rebuild the drawer and delete this entry
        tap();
    }
    void enterEvent(QEnterEvent *) override {
        hover_ = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        hover_ = false;
        update();
    }
    void paintEvent(QPaintEvent *) override {
        const QTokens &t = QTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pill stops 12 pixels short of the right edge. Its left side is square and its right
        // end is half an ellipse: the top line ends 26 pixels before pill.right(), where the
        // 52-pixel arc box has its topmost point, and the arc sweeps 180 degrees clockwise to the
        // bottom.
        const QRectF pill(0, 0, width() - 12, height());
        QPainterPath shape;
        shape.moveTo(pill.topLeft());
        shape.lineTo(pill.right() - 26, pill.top());
        shape.arcTo(QRectF(pill.right() - 52, pill.top(), 52, pill.height()), 90, -180);
        shape.lineTo(pill.bottomLeft());
        shape.closeSubpath();
        QColor fill = Qt::transparent;
        // Selected wins over current, and hover changes only entries that are not selected; with
        // none of the three the fill stays transparent and is not painted.
        if (look_.selected) fill = t.accentWeak;
        else if (look_.current) fill = t.soft;
        if (hover_ && !look_.selected) fill = t.soft;
        if (fill.alpha() > 0) p.fillPath(shape, fill);
        const bool account = look_.avatar.has_value();
        if (account) p.fillRect(QRectF(0, 0, 3, height()), look_.edge);
        const QColor ink = look_.selected ? t.accentInk : t.muted;
        // x walks right past the leading mark to where the label starts: without indent an
        // account's label begins at 56, a tag's at 50 and an icon entry's at 54.
        int x = 16 + look_.indent;
        const int mid = height() / 2;
        if (account) {
            paintAvatar(p, QRectF(x, mid - 14, 28, 28), *look_.avatar, avatarLook(*look_.avatar, *look_.avatar), t,
                        kitFont(font(), 28 * 0.39, 600), {}, {}, QImage(), devicePixelRatioF());
            x += 28 + 12;
        } else if (look_.square) {
            p.setPen(Qt::NoPen);
            p.setBrush(*look_.square);
            p.drawRoundedRect(QRectF(x + 3, mid - 7, 14, 14), 3, 3);
            x += 20 + 14;
        } else {
            p.drawImage(QPointF(x, mid - 10), iconImage(look_.icon, 20, ink, devicePixelRatioF()));
            x += 20 + 18;
        }
        // Trailing marks, from the right.
        int right = int(pill.right()) - 16;
        // right moves left past each mark drawn, and what remains between x and right is the
        // label's. In an entry 300 wide the pill ends at 288 and right starts at 272; the check is
        // drawn at 256 and leaves right at 250.
        const auto mark = [&](const char *icon, const QColor &colour) {
            right -= 16;
            p.drawImage(QPointF(right, mid - 8), iconImage(QString::fromLatin1(icon), 16, colour, devicePixelRatioF()));
            right -= 6;
        };
        if (look_.current) mark("check", t.accent);
        if (look_.readOnly) mark("eye", t.muted);
        if (look_.number > 0) {
            const QFont f = kitFont(font(), look_.numberPx, 600);
            const QString n = QString::number(look_.number);
            const int w = QFontMetrics(f).horizontalAdvance(n);
            right -= w;
            p.setFont(f);
            p.setPen(ink);
            p.drawText(QRect(right, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, n);
            right -= 8;
        }
        const QFont lf = account ? kitFont(font(), 13.5, look_.current ? 700 : 500)
                                 : kitFont(font(), 14.5, look_.selected ? 700 : 500);
        p.setFont(lf);
        p.setPen(account ? t.ink : ink);
        const QString shown = QFontMetrics(lf).elidedText(look_.label, Qt::ElideRight, std::max(0, right - x));
        p.drawText(QRect(x, 0, std::max(0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    EntryLook look_;
    bool hover_ = false;
};

// The storage box's bar.
class QuotaBar : public QWidget {
public:
    QuotaBar(double fill, QColor colour, QWidget *parent = nullptr) : QWidget(parent), fill_(fill), colour_(colour) {
        setFixedHeight(6);
    }
    double fill() const { return fill_; }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QTokens::of(this).lineStrong);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        if (fill_ <= 0) return;
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 4, 4);
    }

private:
    double fill_;
    QColor colour_;
};

// Fractions are cut towards zero, so 3.9 gives 3, and anything but a number counts as 0.
qint64 wholePart(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number()) return qint64(std::trunc(v.get<double>()));
    return 0;
}

} // namespace

FolderDrawer::FolderDrawer(bool permanent, QString folder, std::map<QString, FolderCount> counts, FolderFn onFolder,
                           std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), permanent_(permanent), folder_(std::move(folder)), counts_(std::move(counts)),
      onFolder_(std::move(onFolder)), onChanged_(std::move(onChanged)) {
    setObjectName(permanent_ ? QStringLiteral("ormail-drawer-column") : QStringLiteral("ormail-drawer"));
    setAttribute(Qt::WA_StyledBackground);
    if (!permanent_) setFixedWidth(kWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, permanent_ ? 4 : 12, 0, 0);
    outer->setSpacing(0);
    if (!permanent_) {
        auto *brand = new QWidget;
        brand->setObjectName(QStringLiteral("ormail-drawer-brand"));
        auto *row = new QHBoxLayout(brand);
        row->setContentsMargins(18, 8, 16, 12);
        row->setSpacing(8);
        const Brand &b = AppState::I().brand();
        auto *icon = new QLabel;
        QPixmap art(QStringLiteral(":/ormail_kit/assets/brand/app-icon-foreground.png"));
        if (!art.isNull()) {
            icon->setPixmap(art.scaled(30, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            row->addWidget(icon);
        } else {
            delete icon;
            row->addWidget(new QIcon(QStringLiteral("mail"), 24, b.accent));
        }
        auto *name = new QLabel(b.name.toHtmlEscaped() +
                                QStringLiteral("<span style=\"color:%1\">%2</span>").arg(b.accent.name(), b.nameAccent.toHtmlEscaped()));
        name->setTextFormat(Qt::RichText);
        QFont f = kitFont(font(), 19, 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
        name->setFont(f);
        row->addWidget(name, 1);
        outer->addWidget(brand);
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ormail-drawer-list"));
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 8);
    list_->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // Kept outside the scroll area, so the quota box stays in view while the list scrolls.
    bottom_ = new QVBoxLayout;
    bottom_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(bottom_);
    // list_ and bottom_ must exist from here on, since rebuild() empties and fills both. The first
    // rebuild() shows the drawer without tags or quota, and _load() adds them when the replies
    // arrive.
    connect(&AppState::I(), &AppState::changed, this, &FolderDrawer::rebuild);
    rebuild();
    framework::detach(_load(), QStringLiteral("mail drawer"));
}

void FolderDrawer::setFolder(const QString &folder) {
    if (folder == folder_) return;
    folder_ = folder;
    rebuild();
}

void FolderDrawer::setCounts(std::map<QString, FolderCount> counts) {
    counts_ = std::move(counts);
    rebuild();
}

// Turns the quota into bar fill, colour and caption. 900 used of 1000 gives a fill of 0.9 and
// amber; 1200 of 1000 is clamped to a full red bar, while the caption still states both amounts.
// Without a limit the fill is 0, the colour the accent, and the caption the used amount alone.
FolderDrawer::QuotaLook FolderDrawer::quotaLook(const Json &quota, const QTokens &t) {
    QuotaLook look;
    const qint64 used = wholePart(member(quota, "used"));
    const Json &limitValue = member(quota, "limit");
    const std::optional<qint64> limit = limitValue.is_number() ? std::optional<qint64>(wholePart(limitValue)) : std::nullopt;
    // A limit that is not a number or is below 1 counts as unlimited, which also keeps zero out of
    // the division below.
    const bool unlimited = _b(member(quota, "unlimited")) || !limit || *limit < 1;
    look.fill = unlimited ? 0.0 : std::clamp(double(used) / double(*limit), 0.0, 1.0);
    // The thresholds are exclusive: exactly 0.8 keeps the accent and exactly 0.95 is still amber.
    look.colour = look.fill > 0.95 ? QColor::fromRgba(kQuotaRed) : look.fill > 0.8 ? QColor::fromRgba(kQuotaAmber) : t.accent;
    look.caption = unlimited ? humanBytes(used) : humanBytes(used) + QStringLiteral(" / ") + humanBytes(*limit);
    return look;
}

// Fetches tags, then quota, in separate try blocks, so a failed folder request still lets the
// quota be asked for. Each part redraws as soon as it is in.
QCoro::Task<void> FolderDrawer::_load() {
    QPointer<FolderDrawer> self(this);
    try {
        FoldersResult folders = co_await MailApi(AppState::I()).folders();
        if (!self) co_return;
        tags_ = std::move(folders.tags);
        rebuild();
    } catch (...) {
        if (!self) co_return;  // the old list stays
    }
    try {
        const Json reply = co_await MailApi(AppState::I()).quota();
        if (!self) co_return;
        const Json &quota = member(reply, "quota");
        // Three cases: an object is stored, a reply without the key removes the box, and a key
        // holding null or something else leaves the last known quota in place.
        if (quota.is_object()) {
            quota_ = quota;
            rebuild();
        } else if (quota.is_null() && !reply.contains("quota")) {
            quota_.reset();
            rebuild();
        }
    } catch (...) {
        // The box stays as it was.
    }
}

// Makes address the active account, then opens INBOX and reloads the drawer's tags and quota. The
// address is taken by value because the coroutine's frame must keep it across the waits; a
// reference into the tapped entry could dangle once rebuild() drops that entry.
QCoro::Task<void> FolderDrawer::_switchTo(QString address) {
    const auto &me = AppState::I().me();
    // One switch at a time: a second call, or one for the account already active, ends here.
    if (switching_ || (me && address == me->activeAccount)) co_return;
    QPointer<FolderDrawer> self(this);
    // Set before the first wait, so that a tap on an account entry during the switch is refused by
    // its enabled check.
    switching_ = true;
    rebuild();
    try {
        co_await MailApi(AppState::I()).switchAccount(address);
        // AppState's me is refreshed before the folder and change callbacks run; a failure here
        // skips them and goes to the toast.
        co_await AppState::I().refreshMe();
        if (!self) co_return;
        close();
        choose(QStringLiteral("INBOX"), L::of(this).t("folder_inbox"));
        // onFolder_ and onChanged_ are the caller's code and may delete the drawer, hence a check
        // after each.
        if (!self) co_return;
        if (onChanged_) onChanged_();
        if (!self) co_return;
        co_await _load();
    } catch (...) {
        if (self) toast(this, errText(this, std::current_exception()), {}, true);
    }
    // Reached after a failure as well, since switching_ left true would keep the account entries
    // dead.
    if (!self) co_return;
    switching_ = false;
    rebuild();
}

// Does nothing for the permanent drawer or when no onClose_ is set, so callers need not tell the
// two forms apart.
void FolderDrawer::close() {
    if (!permanent_ && onClose_) onClose_();
}

void FolderDrawer::choose(const QString &path, const QString &label) {
    close();
    if (onFolder_) onFolder_(path, label);
}

// Opens a page on the drawer's navigator and, when it is done, reloads the tags and quota and
// calls onChanged_, but only if reloadAfter is set or the data version moved: 5 before and 5 after
// means nothing is fetched, 6 means a reload.
void FolderDrawer::push(std::function<QWidget *()> make, bool reloadAfter) {
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    close();
    QPointer<FolderDrawer> self(this);
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine's frame, while captures would be lost with the temporary lambda at the first
    // wait.
    framework::detach(
        [](QPointer<FolderDrawer> self, QPointer<framework::Navigator> nav, QWidget *page, bool reloadAfter) -> QCoro::Task<void> {
            if (!nav) co_return;
            const int version = AppState::I().dataVersion();
            co_await nav->push(page);
            // A page that changed mail data (it bumped the state) reloads the home too.
            if (!self || (!reloadAfter && AppState::I().dataVersion() == version)) co_return;
            co_await self->_load();
            if (self && self->onChanged_) self->onChanged_();
        }(self, nav, make(), reloadAfter),
        QStringLiteral("mail drawer page"));
}

QWidget *FolderDrawer::divider() {
    auto *line = new QWidget;
    line->setFixedHeight(17);
    auto *layout = new QVBoxLayout(line);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, QTokens::of(this).line);
    rule->setPalette(pal);
    layout->addWidget(rule);
    return line;
}

QWidget *FolderDrawer::folderTile(const QString &path, const QString &icon, const QString &label) {
    EntryLook s;
    s.icon = icon;
    s.label = label;
    s.selected = folder_ == path;
    if (const auto it = counts_.find(path); it != counts_.end()) s.number = it->second.unread;
    s.onTap = [this, path, label] { choose(path, label); };
    auto *entry = new DrawerEntry(std::move(s));
    entry->setObjectName(QStringLiteral("ormail-drawer-folder-") + path);
    return entry;
}

QWidget *FolderDrawer::tagTile(const MailFolder &tag) {
    EntryLook s;
    s.square = hexColor(tag.color).value_or(QTokens::of(this).accent);
    s.label = tag.name;
    s.number = tag.unread;
    s.numberPx = 12;
    // A tag at depth 2 is set in by 28 pixels.
    s.indent = int(tag.depth) * 14;
    s.selected = folder_ == tag.path;
    s.onTap = [this, path = tag.path, name = tag.name] { choose(path, name); };
    auto *entry = new DrawerEntry(std::move(s));
    entry->setObjectName(QStringLiteral("ormail-drawer-tag-") + tag.path);
    return entry;
}

// make is kept and called only on a tap, so building the drawer creates no pages.
QWidget *FolderDrawer::navTile(const QString &icon, const QString &label, std::function<QWidget *()> make) {
    EntryLook s;
    s.icon = icon;
    s.label = label;
    s.onTap = [this, make = std::move(make)] { push(make); };
    auto *entry = new DrawerEntry(std::move(s));
    entry->setObjectName(QStringLiteral("ormail-drawer-nav-") + icon);
    return entry;
}

// me must be set, which rebuild() ensures by making these entries only when it knows two or more
// accounts. Identities and read-only marks are looked up by the lowercase address, while the label
// keeps the given spelling.
QWidget *FolderDrawer::accountTile(const QString &address) {
    const Me &me = *AppState::I().me();
    const QString key = address.toLower();
    EntryLook s;
    s.avatar = address;
    s.label = address;
    s.current = key == me.activeAccount.toLower();
    s.readOnly = me.readOnlyAccounts.contains(key);
    QString colour;
    if (const auto it = me.accountIdentities.find(key); it != me.accountIdentities.end()) colour = _s(member(it->second, "color"));
    s.edge = mailIdentityColor(address, colour);
    s.onTap = [this, address] { framework::detach(_switchTo(address), QStringLiteral("mail switch")); };
    s.enabled = [this] { return !switching_; };
    auto *entry = new DrawerEntry(std::move(s));
    entry->setObjectName(QStringLiteral("ormail-drawer-account-") + address);
    return entry;
}

QWidget *FolderDrawer::quotaBox() {
    const QuotaLook look = quotaLook(*quota_, QTokens::of(this));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ormail-drawer-quota"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names this box, so its labels and bar do not get the border too.
    box->setStyleSheet(QStringLiteral("#ormail-drawer-quota { border-top: 1px solid %1; }").arg(cssColor(QTokens::of(this).line)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(0);
    const L l = L::of(this);
    auto *title = new QLabel(l.t("quota_title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(cssColor(QTokens::of(this).muted)));
    column->addWidget(title);
    column->addSpacing(8);
    auto *bar = new QuotaBar(look.fill, look.colour);
    bar->setObjectName(QStringLiteral("ormail-drawer-quota-bar"));
    bar->setProperty("fill", look.fill);
    bar->setProperty("colour", look.colour.name());
    column->addWidget(bar);
    column->addSpacing(6);
    auto *caption = new QLabel(look.caption);
    caption->setObjectName(QStringLiteral("ormail-drawer-quota-caption"));
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(QTokens::of(this).muted)));
    column->addWidget(caption);
    return box;
}

// Empties both layouts and fills them again from AppState and the drawer's fields. It can run
// inside a tap on one of the entries being dropped, as _switchTo() calls it before its first wait,
// so widgets go by deleteLater() and live until the event loop is back; the layout items are not
// widgets and are deleted at once.
void FolderDrawer::rebuild() {
    // The entries are few: they are made again from the state.
    while (QLayoutItem *item = list_->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    while (QLayoutItem *item = bottom_->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const auto &me = AppState::I().me();
    if (me && me->accounts.size() >= 2) {
        for (const QString &address : me->accounts) list_->addWidget(accountTile(address));
        list_->addWidget(divider());
    }
    list_->addWidget(folderTile(QStringLiteral("INBOX"), QStringLiteral("inbox"), l.t("folder_inbox")));
    list_->addWidget(folderTile(QStringLiteral("INBOX.Sent"), QStringLiteral("send"), l.t("folder_sent")));
    list_->addWidget(folderTile(QStringLiteral("INBOX.Drafts"), QStringLiteral("file"), l.t("folder_drafts")));
    list_->addWidget(folderTile(QStringLiteral("INBOX.spam"), QStringLiteral("alert"), l.t("folder_spam")));
    list_->addWidget(folderTile(QStringLiteral("INBOX.Trash"), QStringLiteral("trash"), l.t("folder_trash")));
    list_->addWidget(navTile(QStringLiteral("clock"), l.t("folder_scheduled"), [] { return new ScheduledScreen; }));
    list_->addWidget(divider());

    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 0, 12, 0);
    auto *caption = new QLabel(l.t("tags_head").toUpper());
    QFont cf = kitFont(font(), 12, 600);
    cf.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    caption->setFont(cf);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(t.muted)));
    headRow->addWidget(caption, 1);
    // Passes reloadAfter as true: tags are fetched again after the folders screen whether or not
    // the data version moved.
    auto *add = new QIconButton(
        QStringLiteral("plus"), [this] { push([] { return new FoldersScreen; }, true); }, l.t("tags_head"), 18, 36);
    add->setObjectName(QStringLiteral("ormail-drawer-tags-add"));
    headRow->addWidget(add);
    list_->addWidget(head);
    if (tags_.empty()) {
        auto *none = new QLabel(l.t("empty_none"));
        none->setObjectName(QStringLiteral("ormail-drawer-no-tags"));
        none->setContentsMargins(16, 6, 16, 6);
        none->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted)));
        list_->addWidget(none);
    } else {
        for (const MailFolder &tag : tags_) list_->addWidget(tagTile(tag));
    }
    list_->addWidget(divider());
    list_->addWidget(navTile(QStringLiteral("users"), l.t("ct_title"), [] { return new ContactsScreen; }));
    list_->addWidget(navTile(QStringLiteral("calendar"), l.t("cal_title"), [] { return new CalendarScreen; }));
    if (me && me->chatEnabled)
        list_->addWidget(navTile(QStringLiteral("robot"), me->assistantName, [] { return new AssistantScreen; }));
    list_->addStretch(1);
    // Before the first quota arrives, or after a reply that lacked the key, there is no box.
    if (quota_) bottom_->addWidget(quotaBox());
}

} // namespace ormail_kit
