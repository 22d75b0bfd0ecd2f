/*
 * Lays out action results and e-mails as cards made of drawn pieces, and routes the links in them.
 * The layout functions add up a running height y while placing text, chips and buttons, then put a
 * background box of the final height behind the content. RichActionBlock::layout() embeds
 * RichEmailCard::layout(), which the standalone RichEmailCard widget also uses for measuring and
 * drawing. Button taps go to openInApp(), which acts on the verdict of linkRoute().
 */
#include "zelto/widgets/rich_blocks/action_block.h"

#include "zelto/core/deep_links.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/rich_blocks/rich_open.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"
#include "platform/launcher.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace zelto::rich {

char32_t actionIcon(const QString &kind) {
    static const QHash<QString, char32_t> icons = {
        {QStringLiteral("email"), 0xe10f},    {QStringLiteral("task"), 0xe1d0},     {QStringLiteral("report"), 0xe086},
        {QStringLiteral("ticket"), 0xe20f},   {QStringLiteral("purchase"), 0xe15c}, {QStringLiteral("sns"), 0xe235},
        {QStringLiteral("document"), 0xe0cc}, {QStringLiteral("calendar"), 0xe063},
    };
    // An unknown or empty kind gets a general icon, so the tile is never blank.
    return icons.value(kind, 0xe1b4);
}

void toastFailed() {
    toast(zelto::tr("Não foi possível abrir o link.", "リンクを開けませんでした。", "Could not open the link."));
}

// The order of the replacements matters. For example, "<p>1 &lt; 2</p><li>x</li>" first becomes "1
// &lt; 2", a break and "• x" with its closing break, then the entity is decoded and the final
// break trimmed.
QString htmlToPlain(const QString &html) {
    using RE = QRegularExpression;
    // The back reference makes the closing tag match the opening one, and the dot has to match
    // line breaks because scripts and styles usually span several lines.
    static const RE scripts(QStringLiteral(R"(<(script|style)[^>]*>.*?</\1>)"),
                            RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
    static const RE breaks(QStringLiteral(R"(<br\s*/?>)"), RE::CaseInsensitiveOption);
    static const RE blockEnds(QStringLiteral(R"(</(p|div|li|tr|h[1-6])>)"), RE::CaseInsensitiveOption);
    static const RE items(QStringLiteral(R"(<li[^>]*>)"), RE::CaseInsensitiveOption);
    static const RE tags(QStringLiteral(R"(<[^>]+>)"));
    static const RE trailingBlanks(QStringLiteral("[ \\t]+\\n"));
    static const RE manyBreaks(QStringLiteral("\\n{3,}"));
    QString t = html;
    // These go first, with their contents. The general tag pattern removes just the tags and would
    // leave script and style source in the text.
    t.replace(scripts, QString());
    t.replace(breaks, QStringLiteral("\n"));
    t.replace(blockEnds, QStringLiteral("\n"));
    // Breaks and bullets are taken from the tags before the general pattern deletes them.
    t.replace(items, QStringLiteral("• "));
    t.replace(tags, QString());
    // Entities are decoded after the tags are gone. Otherwise "&lt;b&gt;" would turn into a tag
    // and be deleted instead of being shown as "<b>".
    t.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    t.replace(QLatin1String("&amp;"), QLatin1String("&"));
    t.replace(QLatin1String("&lt;"), QLatin1String("<"));
    t.replace(QLatin1String("&gt;"), QLatin1String(">"));
    t.replace(QLatin1String("&quot;"), QLatin1String("\""));
    t.replace(QLatin1String("&#39;"), QLatin1String("'"));
    t.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // Blanks at line ends go before breaks are counted, so lines holding nothing but spaces count
    // as empty and a run of them shrinks to one empty line.
    t.replace(trailingBlanks, QStringLiteral("\n"));
    t.replace(manyBreaks, QStringLiteral("\n\n"));
    return t.trimmed();
}

namespace {

// The schemes openExternal takes: the browser, the mail program and the dialler.
bool isWebMailOrPhone(const QString &scheme) {
    // Compares exactly, so callers pass the scheme in lower case.
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

} // namespace

LinkRoute linkRoute(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Text without a scheme, such as a bare host name or a relative path, is ignored: nothing
    // opens and no message appears.
    if (!url.isValid() || url.scheme().isEmpty()) return LinkRoute::Ignored;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"zelto") return LinkRoute::DeepLink;
    if (isWebMailOrPhone(scheme)) return LinkRoute::External;
    // Another scheme names the application that opens it, so it goes to the system too; those
    // that reach local or remote files or run script stay refused, as payloads come from
    // assistants and bots. A drive letter parses as a scheme: local paths are refused.
    static const QSet<QString> refused = {
        QStringLiteral("file"),      QStringLiteral("data"),         QStringLiteral("javascript"),
        QStringLiteral("vbscript"),  QStringLiteral("blob"),         QStringLiteral("about"),
        QStringLiteral("smb"),       QStringLiteral("nfs"),          QStringLiteral("ftp"),
        QStringLiteral("sftp"),      QStringLiteral("search-ms"),    QStringLiteral("search"),
        QStringLiteral("ms-msdt"),   QStringLiteral("ms-officecmd"), QStringLiteral("ms-appinstaller"),
    };
    // The two tests are joined before the choice is made: either a listed scheme or a local
    // address is enough to refuse.
    return refused.contains(scheme) || isLocalAddress(address) ? LinkRoute::Refused : LinkRoute::External;
}

// Takes the address by value because the coroutine is started detached from tap handlers and can
// outlive the caller's string; the copy lives in the coroutine's own frame.
QCoro::Task<void> openInApp(QString address) {
    switch (linkRoute(address)) {
    case LinkRoute::Ignored: co_return;
    case LinkRoute::DeepLink: DeepLinks::I().accept(QUrl(address.trimmed())); co_return;
    case LinkRoute::Refused: toastFailed(); co_return;
    case LinkRoute::External: break;
    }
    // linkRoute() has already parsed the same trimmed text in strict mode, so the URL is valid
    // here and has a scheme.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Web, mail and phone addresses go through Nav. Other schemes go to the platform launcher,
    // where a failure is reported here.
    if (isWebMailOrPhone(url.scheme().toLower())) {
        co_await Nav::openExternal(address);
        co_return;
    }
    bool opened = false;
    try {
        opened = co_await platform::Launcher::I().openUrl(url);
    } catch (...) {
        // An exception is treated like a plain refusal by the system, so both end in the same
        // message.
        opened = false;
    }
    if (!opened) toastFailed();
}

// ---- small button

RichLook RichSmallButton::layout(const RichContext &ctx, char32_t icon, const QString &label, bool primary,
                                 const QString &id, RichAction action) {
    const RichPalette &pal = ctx.pal();
    const QColor ink = primary ? QColor(Qt::white) : pal.textPrimary;
    const qreal s = ctx.scale;
    // What remains for the label after the paddings of 12, the icon and the gap of 6. At width 200
    // and scale 1 this is 200 - 24 - 15 - 6 = 155. The floor of 20 keeps the limit positive in
    // very narrow contexts.
    const qreal labelMax = std::max<qreal>(20, ctx.width - 12 * 2 - 15 * s - 6);
    RichPiece text = richText(label, {12.5, QFont::DemiBold, 1.3, ink, 1}, labelMax, s);
    // The button is as wide as its measured label, not as wide as the context; ctx.width just
    // limits it.
    const qreal w = 12 + 15 * s + 6 + text.rect.width() + 12;
    // A text 16 high would give 7 + 16 + 7 = 30, so the minimum of 34 applies; larger text makes
    // the button grow.
    const qreal h = std::max<qreal>(34, 7 + std::max(15 * s, text.rect.height()) + 7);
    RichLook look;
    look.width = w;
    look.height = h;
    look.pieces.push_back(richBox(QRectF(0, 0, w, h), primary ? pal.accent : pal.surface,
                                  primary ? QColor() : pal.border, 8));
    look.pieces.push_back(richGlyph(QRectF(12, (h - 15 * s) / 2, 15 * s, 15 * s), icon, 15 * s, ink));
    // The text was measured at the origin and can be centred only now that the height is known.
    text.rect.moveTopLeft(QPointF(12 + 15 * s + 6, (h - text.rect.height()) / 2));
    look.pieces.push_back(std::move(text));
    look.taps.push_back({QRectF(0, 0, w, h), id, std::move(action)});
    look.ids << id;
    look.texts << label;
    return look;
}

// ---- e-mail card

RichLook RichEmailCard::layout(const RichContext &ctx, const Json &email, bool collapsible) {
    const RichPalette &pal = ctx.pal();
    // Text is placed between side paddings of 12, hence 24. The floor of 1 keeps the text width
    // positive when the card is narrower than its padding.
    const qreal s = ctx.scale, W = ctx.width, inner = std::max<qreal>(1, W - 24);
    QString body = rstr(json_fields::at(email, "body"));
    if (body.isEmpty()) body = rstr(json_fields::at(email, "text"));
    const QString html = rstr(json_fields::at(email, "html"));
    // HTML is a fallback for a blank plain text, and is converted because the card draws plain
    // text.
    if (body.trimmed().isEmpty() && !html.isEmpty()) body = htmlToPlain(html);

    RichLook content;
    content.width = W;
    qreal y = 9;
    const QString subject = rstr(json_fields::at(email, "subject"));
    if (!subject.isEmpty()) {
        content.add(richTextLook(subject, {13.5, QFont::DemiBold, 1.3, pal.textPrimary}, inner, s), QPointF(12, y));
        // The height is read from the piece just added, so y moves on by the real height of a
        // subject that wraps over several lines.
        y += content.pieces.back().rect.height() + 4;
    }
    const std::pair<QString, const char *> headers[] = {
        {zelto::tr("De", "差出人", "From"), "from"},
        {zelto::tr("Para", "宛先", "To"), "to"},
        {QStringLiteral("Cc"), "cc"},
        {zelto::tr("Data", "日時", "Date"), "date"},
    };
    bool anyHeader = false;
    for (const auto &[label, key] : headers) {
        const QString value = rstr(json_fields::at(email, key));
        if (value.isEmpty()) continue;
        const QString head = label + QStringLiteral("  ");
        RichTextStyle style{12, QFont::Normal, 1.35, pal.textSecondary};
        // The label and its two spaces take the muted colour, the value the normal one. "From"
        // gives a head length of 6.
        style.headLength = static_cast<int>(head.size());
        style.headColor = pal.textMuted;
        content.add(richTextLook(head + value, style, inner, s), QPointF(12, y));
        y += content.pieces.back().rect.height();
        anyHeader = true;
    }
    // Takes back the gap of 4 added below the subject, which is meant to separate it from header
    // rows that did not come.
    if (!anyHeader && !subject.isEmpty()) y -= 4;
    y += 9;
    content.pieces.push_back(richBox(QRectF(0, y, W, 1), pal.border, QColor(), 0));
    y += 1;

    if (!body.trimmed().isEmpty()) {
        y += 9;
        const RichTextStyle style{13, QFont::Normal, 1.45, pal.textPrimary};
        // Lines are counted with the same style and width as the drawing below, so the toggle
        // appears only if the text really exceeds the limit at this width.
        const bool cut = collapsible && richLineCount(body, style, inner, s) > kCollapsedLines;
        const QString key = ctx.key + QStringLiteral("/email");
        // Whether the body is open is kept outside the look, under a key derived from the context,
        // so it survives each new layout. Without shared states a long body stays collapsed.
        const bool expanded = cut && ctx.states && ctx.states->expanded.contains(key);
        RichTextStyle shown = style;
        if (cut && !expanded) {
            shown.maxLines = kCollapsedLines;
            // No ellipsis here, since the fade drawn over the last visible line marks the cut.
            shown.elide = false;
        }
        RichLook text = richTextLook(body, shown, inner, s);
        text.ids << QStringLiteral("rich-email-body");
        content.add(text, QPointF(12, y));
        y += text.height;
        if (cut && !expanded) {
            // the sixth line fades out towards its end
            const qreal step = 13 * s * 1.45;
            RichPiece fade;
            fade.kind = RichPiece::Kind::Fade;
            fade.fill = pal.background;
            fade.rect = QRectF(12 + inner * 0.55, y - step, inner * 0.45, step);
            content.pieces.push_back(fade);
        }
        y += 6;
        if (cut) {
            const QString label = expanded ? zelto::tr("Recolher", "折りたたむ", "Collapse")
                                           : zelto::tr("Mostrar tudo", "すべて表示", "Show all");
            RichPiece labelText = richText(label, {12.5, QFont::DemiBold, 1.3, pal.accent, 1}, inner, s);
            const qreal bw = 8 + 15 * s + 4 + labelText.rect.width() + 8, bh = std::max<qreal>(28, labelText.rect.height() + 8);
            RichLook toggle;
            toggle.width = bw;
            toggle.height = bh;
            toggle.pieces.push_back(richGlyph(QRectF(8, (bh - 15 * s) / 2, 15 * s, 15 * s), expanded ? 0xe070 : 0xe06d,
                                              15 * s, pal.accent));
            labelText.rect.moveTopLeft(QPointF(8 + 15 * s + 4, (bh - labelText.rect.height()) / 2));
            toggle.pieces.push_back(labelText);
            toggle.texts << label;
            // The handler keeps the shared states and the key by value, because it runs long after
            // the context passed to this call may be gone. It just flips the state; a new layout
            // has to follow for the change to show.
            const std::shared_ptr<RichBlockStates> states = ctx.states;
            toggle.taps.push_back({QRectF(0, 0, bw, bh), QStringLiteral("rich-email-toggle"), [states, key](QWidget *) {
                                       if (states) states->toggle(key);
                                   }});
            toggle.ids << QStringLiteral("rich-email-toggle");
            // Placed at 4 so that the toggle's own padding of 8 brings its icon to 12, in line
            // with the body text.
            content.add(toggle, QPointF(4, y));
            y += bh + 2;
        }
    }

    const Json &attachments = json_fields::at(email, "attachments");
    if (attachments.is_array() && !attachments.empty()) {
        std::vector<RichLook> chips;
        for (const Json &a : attachments) {
            const Json m = rmap(a);
            QString text = rstr(json_fields::at(m, "name"));
            // The size is shown when it is a positive number that fits. The upper bound keeps the
            // conversion to qint64 in range, whose maximum is about 9.22e18. Otherwise the chip
            // shows the name alone.
            if (const auto size = rnum(json_fields::at(m, "size")); size && *size > 0 && *size < 9e18)
                text += QStringLiteral(" · ") + bytesLabel(static_cast<qint64>(roundHalfAway(*size)));
            // Limits the label so that a chip with its paddings, icon and gap is no wider than the
            // inner width and a long file name cannot push it out of the card.
            RichPiece label = richText(text, {11.5, QFont::Normal, 1.3, pal.textSecondary, 1}, inner - 8 - 12 * s - 4 - 8, s);
            const qreal cw = 8 + 12 * s + 4 + label.rect.width() + 8, ch = std::max(12 * s, label.rect.height()) + 8;
            RichLook chip;
            chip.width = cw;
            chip.height = ch;
            chip.pieces.push_back(richBox(QRectF(0, 0, cw, ch), pal.surface, pal.border, 6));
            chip.pieces.push_back(richGlyph(QRectF(8, (ch - 12 * s) / 2, 12 * s, 12 * s), 0xe12d, 12 * s, pal.textSecondary));
            label.rect.moveTopLeft(QPointF(8 + 12 * s + 4, (ch - label.rect.height()) / 2));
            chip.pieces.push_back(label);
            chip.texts << text;
            chips.push_back(std::move(chip));
        }
        const RichLook flow = richFlow(chips, inner, 6, 6);
        // With a body, the space after it already separates the chips. Without one they would sit
        // directly under the dividing line.
        if (body.trimmed().isEmpty()) y += 10;
        content.add(flow, QPointF(12, y));
        y += flow.height + 10;
    }

    RichLook card;
    card.width = W;
    card.height = y;
    // The box goes in before the content so that it is painted behind it. It has to be made here
    // at the end, because its height is the final y.
    card.pieces.push_back(richBox(QRectF(0, 0, W, y), pal.background, pal.border, 8));
    card.ids << QStringLiteral("rich-email-card");
    card.add(content, QPointF(0, 0));
    return card;
}

// The standalone card makes its own states object, so opening its body does not affect other
// cards.
RichEmailCard::RichEmailCard(Json email, bool collapsible, QWidget *parent)
    : RichLookView(parent), email_(std::move(email)), collapsible_(collapsible),
      states_(std::make_shared<RichBlockStates>()) {
    setObjectName(QStringLiteral("rich-email-card"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The tap handler has already flipped the state when the look is rebuilt here.
    // updateGeometry() is needed because the card's height changes with it and the parent layout
    // must ask again.
    connect(this, &RichLookView::tapped, this, [this] {
        setLook(layout(contextAt(width()), email_, collapsible_));
        updateGeometry();
    });
}

RichContext RichEmailCard::contextAt(int width) const {
    RichContext ctx;
    // The floor of 40 covers the moments when a layout asks with a zero or tiny width.
    ctx.width = std::max(40, width);
    ctx.palette = &RichPalette::of(this);
    ctx.states = states_;
    ctx.key = QStringLiteral("rich-email");
    return ctx;
}

int RichEmailCard::heightForWidth(int width) const {
    // Runs the full layout for the width asked about, so the answer agrees with what is drawn,
    // including the open or collapsed body. Rounding up keeps a fractional last pixel row from
    // being cut off.
    return static_cast<int>(std::ceil(layout(contextAt(width), email_, collapsible_).height));
}

QSize RichEmailCard::sizeHint() const { return QSize(360, heightForWidth(360)); }

// Line breaks depend on the width, so the look is laid out anew on each resize.
void RichEmailCard::resizeEvent(QResizeEvent *) { setLook(layout(contextAt(width()), email_, collapsible_)); }

// ---- action block

QList<QPair<QString, QString>> RichActionBlock::fields(const Json &block) {
    QList<QPair<QString, QString>> out;
    const Json &list = json_fields::at(block, "fields");
    // A missing or malformed list gives no rows rather than an error.
    if (!list.is_array()) return out;
    for (const Json &f : list) {
        const Json m = rmap(f);
        const QString label = rstr(json_fields::at(m, "label")), value = rstr(json_fields::at(m, "value"));
        // A row with just a label or just a value is kept. Rows with neither are skipped before
        // counting, so they do not use up the limit of kMaxFields.
        if (label.isEmpty() && value.isEmpty()) continue;
        out.append({label, value});
        if (out.size() == kMaxFields) break;
    }
    return out;
}

RichLook RichActionBlock::layout(const RichContext &ctx, const Json &block) {
    const RichPalette &pal = ctx.pal();
    const qreal s = ctx.scale, W = ctx.width, inner = std::max<qreal>(1, W - 24);
    const QString kind = rstr(json_fields::at(block, "kind"));
    QString state = rstr(json_fields::at(block, "state"));
    // A block without a state counts as done. An unknown state is drawn like done as well, but its
    // own name stays in the chip's object id.
    if (state.isEmpty()) state = QStringLiteral("done");
    const QString title = rstr(json_fields::at(block, "title")), summary = rstr(json_fields::at(block, "summary"));
    const Json email = rmap(json_fields::at(block, "email"));
    const Json link = rmap(json_fields::at(block, "link")), appLink = rmap(json_fields::at(block, "app_link"));

    RichLook content;
    // head: the kind's tile and the column of title, state chip and summary
    QColor tile = pal.accent;
    tile.setAlphaF(pal.isDark ? 0.22 : 0.12);
    content.pieces.push_back(richBox(QRectF(12, 10, 30, 30), tile, QColor(), 8));
    content.pieces.push_back(richGlyph(QRectF(12, 10, 30, 30), actionIcon(kind), 16 * s, pal.accent));
    // The text column starts right of the tile, at 12 + 30 + 10 = 52. With a card width of 360 it
    // is 360 - 12 - 52 = 296 wide.
    const qreal colX = 12 + 30 + 10, colW = std::max<qreal>(1, W - 12 - colX);

    const bool draft = state == u"draft", error = state == u"error";
    const QColor stateColor = draft ? pal.warning : error ? pal.negative : pal.positive;
    const char32_t stateIcon = draft ? 0xe4f0 : error ? 0xe193 : 0xe06c;
    const QString stateText = draft ? zelto::tr("Rascunho", "下書き", "Draft")
                              : error ? zelto::tr("Erro", "エラー", "Error")
                                      : zelto::tr("Feito", "完了", "Done");
    RichPiece chipLabel = richText(stateText, {11, QFont::DemiBold, 1.3, stateColor, 1}, colW, s);
    const qreal chipW = 8 + 11 * s + 3 + chipLabel.rect.width() + 8, chipH = std::max(11 * s, chipLabel.rect.height()) + 6;
    RichLook chip;
    chip.width = chipW;
    chip.height = chipH;
    QColor chipFill = stateColor, chipStroke = stateColor;
    chipFill.setAlphaF(pal.isDark ? 0.20 : 0.10);
    chipStroke.setAlphaF(0.45);
    // A corner radius of half the height gives the chip fully rounded ends at any text size.
    chip.pieces.push_back(richBox(QRectF(0, 0, chipW, chipH), chipFill, chipStroke, chipH / 2));
    chip.pieces.push_back(richGlyph(QRectF(8, (chipH - 11 * s) / 2, 11 * s, 11 * s), stateIcon, 11 * s, stateColor));
    chipLabel.rect.moveTopLeft(QPointF(8 + 11 * s + 3, (chipH - chipLabel.rect.height()) / 2));
    chip.pieces.push_back(chipLabel);
    chip.ids << QStringLiteral("rich-action-state-") + state;
    chip.texts << stateText;

    std::vector<RichLook> line;
    if (!title.isEmpty()) line.push_back(richTextLook(title, {14, QFont::DemiBold, 1.3, pal.textPrimary}, colW, s));
    line.push_back(chip);
    // The flow puts the state chip after the title and moves it to the next line when the two do
    // not fit side by side. Without a title the chip stands alone.
    const RichLook titleLine = richFlow(line, colW, 8, 4);
    content.add(titleLine, QPointF(colX, 10));
    qreal colH = titleLine.height;
    if (!summary.isEmpty()) {
        const RichLook sum = richTextLook(summary, {12.5, QFont::Normal, 1.35, pal.textSecondary}, colW, s);
        content.add(sum, QPointF(colX, 10 + colH + 3));
        colH += 3 + sum.height;
    }
    // The head is at least as tall as the tile of 30, so a short title without summary does not
    // let the next section run into the tile.
    qreal y = 10 + std::max<qreal>(30, colH);

    const auto rows = fields(block);
    if (!rows.isEmpty()) {
        y += 10;
        // Labels have a fixed column of 96, so values line up at 12 + 96 + 8 = 116. At width 360
        // they get 360 - 12 - 116 = 232.
        const qreal valueX = 12 + 96 + 8, valueW = std::max<qreal>(1, W - 12 - valueX);
        bool first = true;
        for (const auto &[label, value] : rows) {
            if (!first) y += 4;
            first = false;
            const RichLook l = richTextLook(label, {12, QFont::Normal, 1.35, pal.textSecondary, 2}, 96, s);
            const RichLook v = richTextLook(value, {12.5, QFont::Normal, 1.35, pal.textPrimary}, valueW, s);
            content.add(l, QPointF(12, y));
            content.add(v, QPointF(valueX, y));
            // Label and value can wrap to different heights; the taller one decides where the next
            // row starts.
            y += std::max(l.height, v.height);
        }
    }
    if (!email.empty()) {
        y += 10;
        RichContext ec = ctx.withWidth(inner);
        const RichLook card = RichEmailCard::layout(ec, email, true);
        content.add(card, QPointF(12, y));
        y += card.height;
    }
    const QString linkUrl = rstr(json_fields::at(link, "url")), appUrl = rstr(json_fields::at(appLink, "url"));
    // The address decides whether a button exists, since a label alone would have nothing to open.
    // A missing label falls back to a translated default.
    if (!linkUrl.isEmpty() || !appUrl.isEmpty()) {
        y += 10;
        std::vector<RichLook> buttons;
        const RichContext bc = ctx.withWidth(inner);
        if (!linkUrl.isEmpty()) {
            QString label = rstr(json_fields::at(link, "label"));
            if (label.isEmpty()) label = zelto::tr("Abrir", "開く", "Open");
            // The handler holds its own copy of the address. Opening is asynchronous, so it is
            // detached and the tap returns without waiting.
            buttons.push_back(RichSmallButton::layout(bc, 0xe0b9, label, true, QStringLiteral("rich-action-open"),
                                                      [linkUrl](QWidget *) { framework::detach(openInApp(linkUrl)); }));
        }
        if (!appUrl.isEmpty()) {
            QString label = rstr(json_fields::at(appLink, "label"));
            if (label.isEmpty()) label = zelto::tr("Abrir no app", "アプリで開く", "Open in app");
            buttons.push_back(RichSmallButton::layout(bc, 0xe163, label, false, QStringLiteral("rich-action-app"),
                                                      [appUrl](QWidget *) { framework::detach(openInApp(appUrl)); }));
        }
        // Both buttons share a line when they fit in the inner width and wrap otherwise, with 8
        // between them and 6 between lines.
        const RichLook flow = richFlow(buttons, inner, 8, 6);
        content.add(flow, QPointF(12, y));
        y += flow.height;
    }
    y += 12;

    RichLook card;
    card.width = W;
    card.height = y;
    // As in the e-mail card, the background is created once the height is known and added first so
    // that the content is painted over it.
    card.pieces.push_back(richBox(QRectF(0, 0, W, y), pal.surface, pal.border, 10));
    card.ids << QStringLiteral("rich-action-") + kind;
    card.add(content, QPointF(0, 0));
    return card;
}

} // namespace zelto::rich
