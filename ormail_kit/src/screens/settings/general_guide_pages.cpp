/*
 * Builds two settings pages from translated texts and the mailbox's settings. In both, localise
 * does the whole job: it puts a scrolling column into the page and appends finished widgets from
 * top to bottom, closing with a stretch. The server guide works from the address alone, from which
 * host derives the server name used in its cards and steps, while copyRow, imapCard and guide turn
 * plain data into views. The calendar page reads the settings once while it is built and leaves
 * connecting to the webmail, opened in the browser.
 */
#include "ormail_kit/src/screens/settings/general_guide_pages.h"

#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/general_page_parts.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"

#include "platform/clipboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace ormail_kit {

namespace rows = settings_rows;

// What follows the # is a fragment, which a browser keeps for the page's own script and does not
// send to the server. The slash is added here, so the base address has to come without one at its
// end.
QUrl webmailSettingsUrl() { return QUrl(Api::baseUrl() + QStringLiteral("/#config")); }

namespace {

using general_parts::Framed;
using general_parts::gap;
using general_parts::muted;
using general_parts::scrollingColumn;

// The space above is padding inside the label, because the column it goes into has no spacing of
// its own.
QLabel *heading(const QString &text) {
    return rows::plainLabel(text, QStringLiteral("imap-heading"), QStringLiteral("font-size: 16px; font-weight: 700; padding-top: 16px;"));
}

QPixmap icon(const QString &name, int size, QColor colour) { return QPixmap::fromImage(iconImage(name, size, colour, 2.0)); }

// ---- the server guide's parts

struct CopyRowData {
    QString label, value;
};

// Makes one line of label, value and copy button. The row has no parent yet; the layout it is
// added to gives it one.
QWidget *copyRow(KitPage *page, const CopyRowData &r) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("imap-copy-row"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 0);
    h->setSpacing(8);
    auto *col = new QVBoxLayout;
    col->setSpacing(1);
    col->addWidget(muted(r.label, QStringLiteral("imap-copy-label"), 11.5));
    auto *value = new QLabel(r.value);
    value->setObjectName(QStringLiteral("imap-copy-value"));
    // The value is shown letter for letter, so a < or & in an address is not taken for markup.
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    // An explicit minimum replaces the width of the full text in the layout's sums, so a long
    // address is cut short on a narrow page instead of pushing the copy button out.
    value->setMinimumWidth(40);
    col->addWidget(value);
    h->addLayout(col, 1);
    // A click comes after localise has returned and its card data is gone, so the lambda keeps its
    // own copy of the text. The page is held by a QPointer: once it is gone the text is still
    // copied and just the toast is left out.
    QPointer<KitPage> self(page);
    const QString text = r.value;
    auto *copy = new QIconButton(
        QStringLiteral("copy"),
        [self, text] {
            platform::Clipboard::setText(text);
            if (self) toast(self, L::of(self).t("imap_copied") + QLatin1Char(' ') + text);
        },
        L::of(page).t("copy"), 18, 36);
    copy->setObjectName(QStringLiteral("imap-copy"));
    h->addWidget(copy, 0, Qt::AlignVCenter);
    return row;
}

struct CardData {
    QString icon, name, description;
    std::vector<CopyRowData> rows;
    QString pill, note;
};

// Returns the wrapper made by gap, not the card, so the object name set here sits one level below
// the returned widget.
QWidget *imapCard(KitPage *page, const CardData &c) {
    auto *card = new Framed;
    card->setObjectName(QStringLiteral("imap-card-") + c.name);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *ic = new QLabel;
    ic->setPixmap(icon(c.icon, 18, QColor(0x0B, 0x57, 0xD0)));
    head->addWidget(ic);
    head->addWidget(rows::plainLabel(c.name, QStringLiteral("imap-card-name"), QStringLiteral("font-size: 15px; font-weight: 700;")));
    // An empty pill or note means there is none. Of the three cards IMAP alone fills them, so POP3
    // and SMTP get neither the pill here nor the note at the end.
    if (!c.pill.isEmpty()) head->addWidget(rows::pill(c.pill));
    head->addStretch(1);
    col->addLayout(head);
    // muted shows plain text, so markup in a translation would appear as raw tags without
    // htmlToText.
    auto *desc = muted(htmlToText(c.description), QStringLiteral("imap-card-desc"));
    col->addWidget(desc);
    for (const CopyRowData &r : c.rows) col->addWidget(copyRow(page, r));
    if (!c.note.isEmpty()) col->addWidget(gap(muted(htmlToText(c.note), QStringLiteral("imap-card-note")), 8));
    return gap(card, 12);
}

// A collapsible box of numbered steps, closed at first.
QWidget *guide(int index, const QString &title, const QStringList &steps) {
    auto *box = new Framed;
    box->setObjectName(QStringLiteral("imap-guide-%1").arg(index));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);
    auto *head = new QPushButton(title);
    head->setObjectName(QStringLiteral("imap-guide-head"));
    head->setFlat(true);
    // A checkable button keeps the open state itself: the first click checks it and shows the
    // steps, the second unchecks it and hides them.
    head->setCheckable(true);
    head->setStyleSheet(QStringLiteral("text-align: left; padding: 10px; font-size: 14px; font-weight: 600; border: none;"));
    col->addWidget(head);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("imap-guide-steps"));
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(12, 0, 12, 10);
    list->setSpacing(6);
    for (int i = 0; i < steps.size(); ++i) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        // The list counts from 0 and the screen from 1, so steps[0] is shown as "1.".
        auto *n = new QLabel(QStringLiteral("%1.").arg(i + 1));
        n->setObjectName(QStringLiteral("imap-step-number"));
        n->setStyleSheet(QStringLiteral("font-weight: 700; color: #0B57D0;"));
        // Aligned to the top, the number stays beside the first line of a step that takes up
        // several.
        line->addWidget(n, 0, Qt::AlignTop);
        line->addWidget(rows::plainLabel(htmlToText(steps[i]), QStringLiteral("imap-step"), QStringLiteral("font-size: 13px;")), 1);
        list->addLayout(line);
    }
    // An explicit hide lasts when the page around it is shown later, so the steps start closed, in
    // line with the unchecked head.
    body->hide();
    col->addWidget(body);
    // With body as the context object, Qt drops the connection when body is destroyed, so the
    // lambda cannot run on a dead pointer.
    QObject::connect(head, &QPushButton::toggled, body, [body](bool open) { body->setVisible(open); });
    return gap(box, 10);
}

} // namespace

// ---- the server guide

QString ImapPage::host(const QString &address) {
    const int at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return QStringLiteral("mail.");
    return QStringLiteral("mail.") + address.mid(at + 1).toLower();
}

// The address is copied here and not followed afterwards, so a changed address needs a new page.
ImapPage::ImapPage(QString address, QWidget *parent)
    : KitPage(QStringLiteral("settings-imap"), QString(), parent), address_(std::move(address)) {}

// An empty address still gives a full page: the server rows then read "mail." and the user rows
// are blank.
void ImapPage::localise(const L &l) {
    setTitle(l.t("set_tab_imap"));
    QVBoxLayout *col = scrollingColumn(this);
    const QString a = address_;
    const QString h = host(a);
    col->addWidget(heading(l.t("imap_head")));
    col->addWidget(rows::hint(l.t("imap_hint_a") + a + l.t("imap_hint_b")));
    // The cards differ by their data alone. IMAP and POP3 list one port, 993 and 995, with a
    // security row; SMTP lists two ports instead, 465 and 587, and tells the kind of security by
    // the label of the port row.
    const std::vector<CardData> cards{
        {QStringLiteral("download"), QStringLiteral("IMAP"), l.t("imap_in_sub"),
         {{l.t("imap_server_in"), h}, {l.t("imap_port"), QStringLiteral("993")}, {l.t("imap_security"), QStringLiteral("SSL/TLS")}, {l.t("imap_user"), a}},
         l.t("imap_recommended"), l.t("imap_pw_note")},
        {QStringLiteral("mail"), QStringLiteral("POP3"), l.t("imap_pop_sub"),
         {{l.t("imap_server_in"), h}, {l.t("imap_port"), QStringLiteral("995")}, {l.t("imap_security"), QStringLiteral("SSL/TLS")}, {l.t("imap_user"), a}},
         {}, {}},
        {QStringLiteral("send"), QStringLiteral("SMTP"), l.t("imap_out_sub"),
         {{l.t("imap_server_out"), h}, {l.t("imap_port_ssl"), QStringLiteral("465")}, {l.t("imap_port_tls"), QStringLiteral("587")}, {l.t("imap_user"), a}},
         {}, {}},
    };
    for (const CardData &c : cards) col->addWidget(imapCard(this, c));
    col->addWidget(rows::hint(l.t("imap_hint2_a") + h + l.t("imap_hint2_b"), 12));
    col->addWidget(heading(l.t("app_imap_steps")));
    // Translations take a value in two ways: a pair of texts joined around it, as with the _a and
    // _b keys, or one text that is given it under the name "host".
    const TextValues hostValue{{QStringLiteral("host"), h}};
    col->addWidget(guide(0, QStringLiteral("📱 ") + l.t("imap_and"),
                         {l.t("imap_and_1"), l.t("imap_and_2a") + a + l.t("imap_and_2b"), l.t("imap_and_3a") + h + l.t("imap_and_3b"),
                          l.t("imap_and_4a") + h + l.t("imap_and_4b"), l.t("imap_and_5")}));
    col->addWidget(guide(1, QStringLiteral("💻 ") + l.t("imap_out_app"),
                         {l.t("imap_ol_1a") + a + l.t("imap_ol_1b"), l.t("app_imap_ol_2"), l.t("app_imap_ol_3", hostValue),
                          l.t("imap_ol_3a") + h + l.t("imap_ol_3b"), l.t("app_imap_ol_5")}));
    col->addWidget(guide(2, QStringLiteral("⚙️ ") + l.t("imap_generic"),
                         {l.t("app_imap_gen_1"), l.t("app_imap_gen_2", hostValue), l.t("imap_gen_2a") + h + l.t("imap_gen_2b"),
                          l.t("imap_gen_3a") + a + l.t("imap_gen_3b")}));
    // The stretch takes up the height left over, so a short page keeps its rows at the top instead
    // of spreading them.
    col->addStretch(1);
}

// ---- the calendar links

AgendaPage::AgendaPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent)
    : KitPage(QStringLiteral("settings-calendar"), QString(), parent), ctl_(std::move(ctl)) {}

// Nothing here listens for later changes of the settings; an account linked in the browser shows
// once the page is built again.
void AgendaPage::localise(const L &l) {
    setTitle(l.t("set_tab_calendario"));
    QVBoxLayout *col = scrollingColumn(this);
    col->addWidget(rows::hint(l.t("set_cal_hint"), 4));
    // Without a controller or loaded settings a default Settings object stands in, so the code
    // below needs no null checks.
    const Settings s = ctl_ && ctl_->settings() ? *ctl_->settings() : Settings{};
    // soon decides the right end of the row: true gives the pill, false the connect button.
    struct Provider {
        QString name, description;
        bool soon;
    };
    // Three results are possible: the hint while Google is not connected, the word for connected
    // alone, or that word, a dot and the account's address when one is known.
    QString googleLine = l.t("app_google_web_hint");
    if (s.googleConnected) {
        googleLine = l.t("app_connected");
        if (!s.googleEmail.isEmpty()) googleLine += QStringLiteral(" · ") + s.googleEmail;
    }
    const std::vector<Provider> providers{{l.t("cal_google"), googleLine, false},
                                          {QStringLiteral("Apple (CalDAV)"), QStringLiteral("iCloud · CardDAV/CalDAV"), true},
                                          {QStringLiteral("Outlook / Microsoft 365"), QStringLiteral("Microsoft · OAuth"), true},
                                          {l.t("set_cal_caldav"), l.t("set_cal_caldav_d"), true}};
    int index = 0;
    for (const Provider &p : providers) {
        auto *row = new Framed;
        // The number follows the place in the list, from cal-provider-0 to cal-provider-3, so
        // reordering the providers changes the object names.
        row->setObjectName(QStringLiteral("cal-provider-%1").arg(index++));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        auto *badge = new QLabel;
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(icon(QStringLiteral("calendar"), 20, QColor(0x0B, 0x57, 0xD0)));
        // A radius of half the 40 pixel side makes the badge a circle.
        badge->setStyleSheet(QStringLiteral("background: #E7F0FE; border-radius: 20px;"));
        h->addWidget(badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(rows::plainLabel(p.name, QStringLiteral("cal-provider-name"), QStringLiteral("font-size: 14px; font-weight: 600;")));
        auto *d = muted(p.description, QStringLiteral("cal-provider-desc"));
        // At most three lines.
        d->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        d->setMaximumHeight(d->fontMetrics().lineSpacing() * 3);
        texts->addWidget(d);
        h->addLayout(texts, 1);
        if (p.soon) {
            h->addWidget(rows::pill(l.t("soon"), QColor(0xFE, 0xF3, 0xC7), QColor(0x92, 0x40, 0x0E), QColor(0xF5, 0x9E, 0x0B)), 0,
                         Qt::AlignVCenter);
        } else {
            // Google is the one entry with soon false, so this branch reads googleConnected
            // directly. A second such provider would need its own state and its own target for the
            // click.
            auto *connect = new QPushButton(s.googleConnected ? l.t("app_reconnect") : l.t("app_connect"));
            connect->setObjectName(QStringLiteral("cal-connect"));
            connect->setProperty("ormailRole", QStringLiteral("outlined"));
            QObject::connect(connect, &QPushButton::clicked, this, [this] { rows::openWeb(this, webmailSettingsUrl()); });
            h->addWidget(connect, 0, Qt::AlignVCenter);
        }
        col->addWidget(gap(row, 10));
    }
    // This closing line takes nothing from the settings and reads the same without a controller.
    col->addWidget(gap(muted(l.t("cal_revave") + QStringLiteral(" · ") + l.t("app_connected"), QStringLiteral("cal-revave"), 12), 14));
    col->addStretch(1);
}

} // namespace ormail_kit
