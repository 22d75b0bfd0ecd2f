/*
 * Turns a mail message into the forms in which it leaves the reader: quoted HTML for a reply or
 * forward, a standalone HTML page for printing, a web mail address and a share link requested
 * through MailApi. Message HTML takes one path into both the quote and the printed page:
 * MailBodyView::prepareHtml, then a tokeniser that writes the markup back tag by tag. The `remote`
 * flag travels along that whole path and decides whether addresses that load by themselves are
 * kept. The share box keeps its link, info text and busy flag as members and draws them in
 * render(), which has to follow a change to them. Copying and sharing do nothing until a link has
 * been generated.
 */
#include "ormail_kit/src/screens/reader_share.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "framework/task.h"
#include "platform/clipboard.h"
#include "platform/share.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QVBoxLayout>

#include <stdexcept>

namespace ormail_kit {

namespace {

// ---- making outside HTML inert

// Elements dropped with everything inside them.
const QSet<QString> &shareDropWhole() {
    // Entries must be lower case, because shareInert lowers a tag name before it looks it up here.
    static const QSet<QString> s{QStringLiteral("script"),   QStringLiteral("iframe"),   QStringLiteral("frame"),
                                 QStringLiteral("frameset"), QStringLiteral("object"),   QStringLiteral("applet"),
                                 QStringLiteral("noembed"),  QStringLiteral("noframes"), QStringLiteral("template")};
    return s;
}

// Elements whose tags are dropped (they are empty or their content is harmless text).
const QSet<QString> &shareDropTag() {
    // No end tag is searched for these. Elements such as link and meta have none, so skipPast
    // would swallow the rest of the message.
    static const QSet<QString> s{QStringLiteral("embed"),   QStringLiteral("link"),    QStringLiteral("base"),
                                 QStringLiteral("meta"),    QStringLiteral("param"),   QStringLiteral("portal"),
                                 QStringLiteral("animate"), QStringLiteral("set"),     QStringLiteral("animatemotion"),
                                 QStringLiteral("animatetransform")};
    return s;
}

// Attributes that name an address.
const QSet<QString> &shareUrlAttributes() {
    // Values of the attributes listed here get their scheme checked in shareInert. An attribute
    // missing from the list is written back without that check.
    static const QSet<QString> s{QStringLiteral("href"),       QStringLiteral("src"),      QStringLiteral("action"),
                                 QStringLiteral("formaction"), QStringLiteral("xlink:href"), QStringLiteral("data"),
                                 QStringLiteral("poster"),     QStringLiteral("background"), QStringLiteral("lowsrc"),
                                 QStringLiteral("dynsrc"),     QStringLiteral("srcset"),   QStringLiteral("ping"),
                                 QStringLiteral("cite"),       QStringLiteral("longdesc"), QStringLiteral("usemap"),
                                 QStringLiteral("codebase"),   QStringLiteral("archive"),  QStringLiteral("manifest"),
                                 QStringLiteral("icon"),       QStringLiteral("imagesrcset")};
    return s;
}

// Shared by the box and its wrapped hint, whose height is computed from this same width.
constexpr int kShareBoxWidth = 440;

// The blanks that separate attributes in HTML. QChar::isSpace() would also accept a no-break
// space, which a browser takes as part of a name, so the tokeniser would split where the browser
// does not.
bool shareSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// An attribute value as a browser compares its scheme: character references
// decoded, blanks and control characters gone, lower case.
QString shareNormalised(const QString &value) {
    // Numeric references may lack their semicolon, as browsers accept that. For example
    // "&#x6A;ava&Tab;script&colon;x" becomes "java script:x" in the first pass and "javascript:x"
    // once blanks are gone.
    static const QRegularExpression ref(QStringLiteral(R"re(&#(x[0-9a-f]+|[0-9]+);?|&(colon|tab|newline);)re"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = ref.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(value).mid(last, m.capturedStart() - last);
        if (!m.captured(1).isEmpty()) {
            const QString n = m.captured(1);
            bool ok = false;
            const uint code = n.startsWith(QLatin1Char('x'), Qt::CaseInsensitive) ? n.mid(1).toUInt(&ok, 16) : n.toUInt(&ok, 10);
            const char32_t ch = char32_t(code);
            // A number too large for toUInt, or beyond the last Unicode code point 0x10FFFF, adds
            // nothing to the result.
            if (ok && code < 0x110000) out += QString::fromUcs4(&ch, 1);
        } else {
            const QString name = m.captured(2).toLower();
            // A tab or newline reference becomes a blank, which the loop below drops again, just
            // as it drops the literal characters.
            out += name == QLatin1String("colon") ? QStringLiteral(":") : QStringLiteral(" ");
        }
        last = m.capturedEnd();
    }
    out += QStringView(value).mid(last);
    QString compact;
    compact.reserve(out.size());
    // Dropping everything up to U+0020 joins a scheme that was split by a line break, so the
    // prefix tests on the result can be simple.
    for (const QChar c : out)
        if (c.unicode() > 0x20) compact += c.toLower();
    return compact;
}

// Expects the output of shareNormalised, since these tests are case-sensitive and look only at the
// start. SVG is listed because it can carry script. This test must run before shareLoadsRemote,
// which accepts any "data:image/" address.
bool shareActiveScheme(const QString &normalised) {
    return normalised.startsWith(QLatin1String("javascript:")) || normalised.startsWith(QLatin1String("vbscript:")) ||
           normalised.startsWith(QLatin1String("livescript:")) || normalised.startsWith(QLatin1String("data:text/html")) ||
           normalised.startsWith(QLatin1String("data:image/svg")) || normalised.startsWith(QLatin1String("data:application"));
}

// Whether an address loads from elsewhere (anything but an inline picture, a part or a fragment).
bool shareLoadsRemote(const QString &normalised) {
    // A relative address such as "logo.png" matches none of the exceptions and therefore counts as
    // remote.
    return !(normalised.isEmpty() || normalised.startsWith(QLatin1String("data:image/")) || normalised.startsWith(QLatin1String("cid:")) ||
             normalised.startsWith(QLatin1Char('#')));
}

// CSS without remote loads: url() other than inline data or fragments, and @import.
QString shareInertCss(const QString &css, bool remote) {
    if (remote) return css;
    static const QRegularExpression url(QStringLiteral(R"re(url\(\s*(?!["']?\s*(?:data:|#))[^)]*\))re"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Without a semicolon the match runs to the end of the text.
    static const QRegularExpression import(QStringLiteral(R"re(@import\b[^;]*;?)re"), QRegularExpression::CaseInsensitiveOption);
    QString out = css;
    // Writing "none" instead of deleting keeps the declaration well formed:
    // "background:url(a.png)" becomes "background:none".
    out.replace(url, QStringLiteral("none"));
    out.remove(import);
    return out;
}

// shareInert writes values between double quotes whatever the source used, so a double quote
// inside a single-quoted value would end it early. Ampersands stay as they are, because the value
// still holds its original character references and escaping them again would change its meaning.
QString shareAttrValue(const QString &v) {
    QString out = v;
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// Walks the markup as a browser tokenises it and writes back only inert tags.
QString shareInert(const QString &html, bool remote) {
    // A single pass in which `i` is the read position. Every branch of the main loop must move `i`
    // forward or leave the loop, or it would never end.
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    // Skips to just after the end tag of `name` (case-insensitive), or to the end.
    auto skipPast = [&](const QString &name) {
        // The search starts at `i`, so the caller must already have moved `i` past the opening
        // tag.
        const qsizetype at = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
        if (at < 0) {
            // With no end tag, everything that follows counts as content of the dropped element.
            i = n;
            return;
        }
        const qsizetype close = html.indexOf(QLatin1Char('>'), at);
        i = close < 0 ? n : close + 1;
    };
    while (i < n) {
        const QChar c = html[i];
        if (c != u'<') {
            const qsizetype next = html.indexOf(QLatin1Char('<'), i);
            const qsizetype end = next < 0 ? n : next;
            // Text is copied without escaping, because it is already markup and its character
            // references must survive.
            out += QStringView(html).mid(i, end - i);
            i = end;
            continue;
        }
        const QChar d = i + 1 < n ? html[i + 1] : QChar();
        if (html.mid(i, 4) == QLatin1String("<!--")) {  // a comment
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (d == u'!' || d == u'?') {  // a declaration or a processing instruction
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool closing = d == u'/';
        const qsizetype nameAt = i + (closing ? 2 : 1);
        // The bounds test comes first, since a "<" or "</" can be the last thing in the input.
        if (nameAt >= n || !isLetter(html[nameAt])) {
            if (closing) {  // "</" without a name: a bogus comment to the next ">"
                const qsizetype end = html.indexOf(QLatin1Char('>'), i);
                i = end < 0 ? n : end + 1;
            } else {
                // A "<" that opens no tag is plain text, so "a < b" is written as "a &lt; b". Only
                // this one character is consumed and the scan goes on right after it.
                out += QLatin1String("&lt;");
                ++i;
            }
            continue;
        }
        // A slash ends the name as well, so "<img/src=x>" is read as an img with a src attribute.
        qsizetype j = nameAt;
        while (j < n && !shareSpace(html[j]) && html[j] != u'/' && html[j] != u'>') ++j;
        const QString name = html.mid(nameAt, j - nameAt).toLower();
        // The attributes, as the browser reads them.
        std::vector<std::pair<QString, std::optional<QString>>> attrs;
        // `selfClosing` holds only when the slash is the last thing before ">", so each further
        // attribute clears it. `ended` tells a tag that reached its ">" from one where the input
        // ran out.
        bool selfClosing = false;
        bool ended = false;
        while (j < n) {
            while (j < n && (shareSpace(html[j]) || html[j] == u'/')) {
                if (html[j] == u'/') selfClosing = true;
                ++j;
            }
            if (j >= n) break;
            if (html[j] == u'>') {
                ended = true;
                ++j;
                break;
            }
            selfClosing = false;
            // At least one character is taken for the name, so the attribute loop advances even on
            // odd input.
            const qsizetype a = j;
            ++j;  // a first "=" belongs to the name
            while (j < n && !shareSpace(html[j]) && html[j] != u'/' && html[j] != u'>' && html[j] != u'=') ++j;
            const QString attr = html.mid(a, j - a).toLower();
            while (j < n && shareSpace(html[j])) ++j;
            // Stays unset for a bare attribute such as `disabled`, and is set but empty for
            // `alt=""`. The writing step below keeps that difference.
            std::optional<QString> value;
            if (j < n && html[j] == u'=') {
                ++j;
                while (j < n && shareSpace(html[j])) ++j;
                if (j < n && (html[j] == u'"' || html[j] == u'\'')) {
                    const QChar q = html[j];
                    // Only the same quote ends the value, so the ">" in alt="a > b" does not close
                    // the tag. An unclosed quote runs to the end of the input, which leaves
                    // `ended` false and drops the tag.
                    const qsizetype end = html.indexOf(q, j + 1);
                    value = html.mid(j + 1, (end < 0 ? n : end) - j - 1);
                    j = end < 0 ? n : end + 1;
                } else {
                    // A slash does not end an unquoted value, so href=a/b stays in one piece.
                    const qsizetype v = j;
                    while (j < n && !shareSpace(html[j]) && html[j] != u'>') ++j;
                    value = html.mid(v, j - v);
                }
            }
            attrs.emplace_back(attr, value);
        }
        // Must come before the branches below: they may `continue` at once, and skipPast and the
        // style search both start from here.
        i = j;
        if (!ended) break;  // an unfinished tag at the end shows nothing
        if (closing) {
            // End tags lose their attributes, and those of dropped elements go too, so no stray
            // end tag is left behind.
            if (!shareDropWhole().contains(name) && !shareDropTag().contains(name)) out += QStringLiteral("</") + name + QLatin1Char('>');
            continue;
        }
        if (shareDropWhole().contains(name)) {
            if (!selfClosing) skipPast(name);
            continue;
        }
        if (shareDropTag().contains(name)) continue;
        out += QLatin1Char('<') + name;
        // Only on these two elements is href followed on a tap. On any other element it is treated
        // as an address that loads by itself.
        const bool link = name == QLatin1String("a") || name == QLatin1String("area");
        for (const auto &[attr, value] : attrs) {
            // The "on" prefix covers event handlers such as onclick and onload, and srcdoc holds a
            // whole document of its own. They go whatever `remote` says.
            if (attr.startsWith(QLatin1String("on")) || attr == QLatin1String("srcdoc") || attr == QLatin1String("formaction")) continue;
            if (value && shareUrlAttributes().contains(attr)) {
                // The normalised form serves the tests only. The original value is what gets
                // written, so capitals and references in an address are kept.
                const QString v = shareNormalised(*value);
                // Applies to links as well and does not depend on `remote`.
                if (shareActiveScheme(v)) continue;
                // A link goes somewhere only when tapped; every other address loads by itself.
                const bool navigates = link && attr == QLatin1String("href");
                if (!remote && !navigates && shareLoadsRemote(v)) continue;
            }
            out += QLatin1Char(' ') + attr;
            if (!value) continue;
            const QString kept = attr == QLatin1String("style") ? shareInertCss(*value, remote) : *value;
            out += QStringLiteral("=\"") + shareAttrValue(kept) + QLatin1Char('"');
        }
        if (selfClosing) out += QStringLiteral(" /");
        out += QLatin1Char('>');
        if (name == QLatin1String("style")) {  // its text runs to its end tag
            // Inside style a "<" starts no tag, so the text is taken as CSS up to "</style". `i`
            // stops at that end tag and the main loop writes it out.
            const qsizetype end = html.indexOf(QLatin1String("</style"), i, Qt::CaseInsensitive);
            const qsizetype stop = end < 0 ? n : end;
            out += shareInertCss(html.mid(i, stop - i), remote);
            i = stop;
        }
    }
    return out;
}

// Escaping has to come first, or the inserted <br> tags would be escaped as well.
QString shareBr(const QString &text) { return escapeHtml(text).replace(QLatin1Char('\n'), QLatin1String("<br>")); }

QString sharePrivateDir() {
    // The owner-only permissions are set again on each call, so they also apply to a directory
    // that already exists. If it cannot be created, writePrintFile fails to open its file and
    // throws.
    const QString dir = AttachmentFiles::dir() + QStringLiteral("/print");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

} // namespace

// ---- reply and forward

QString ReaderShare::_baseSubject(const QString &subject) {
    // The outer repeat removes a whole chain at once: "RE: Fwd: enc : Budget" gives "Budget". The
    // colon is required, so "Report" keeps its first letters.
    static const QRegularExpression prefixes(QStringLiteral(R"re(^((re|res|fwd|fw|enc)\s*:\s*)+)re"),
                                             QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString out = subject;
    const QRegularExpressionMatch m = prefixes.match(out);
    if (m.hasMatch()) out.remove(0, m.capturedLength());
    return out.trimmed();
}

QString ReaderShare::safeHtml(const QString &html, bool remote) {
    // shareInert runs last, so the markup that prepareHtml returns is filtered too.
    return shareInert(MailBodyView::prepareHtml(html, remote), remote);
}

QString ReaderShare::_quoted(const MailMessage &m, const L &l, bool remote) {
    QString out = QStringLiteral(
        "<blockquote style=\"border-left:3px solid #e3e5e8;margin:0 0 0 2px;padding-left:12px;color:#5f6368\">"
        "<div style=\"margin-bottom:8px\">");
    // Names, addresses and subject come from the message and are escaped one by one. Without a
    // sender name the address takes its place.
    out += escapeHtml(m.fromName.isEmpty() ? m.fromAddr : m.fromName) + QStringLiteral(" &lt;") + escapeHtml(m.fromAddr) +
           QStringLiteral("&gt; · ") + escapeHtml(longDate(l, m.date));
    out += QStringLiteral("</div><div>") + l.t("rd_subject") + QStringLiteral(": ") + escapeHtml(m.subject);
    out += QStringLiteral("</div><div>") + l.t("rd_to") + QStringLiteral(": ") + escapeHtml(m.to);
    out += QStringLiteral("</div><br>");
    // HTML made up only of blanks counts as absent, and the plain text is quoted instead.
    out += m.html.trimmed().isEmpty() ? shareBr(m.text) : safeHtml(m.html, remote);
    out += QStringLiteral("</blockquote>");
    return out;
}

ComposeArgs ReaderShare::composeArgs(const MailMessage &m, ComposeMode mode, const QString &myEmail, const L &l, bool remote,
                                     const std::optional<QString> &aiDraft) {
    const QString me = myEmail.toLower();
    // Reply-To wins over the sender. Addresses are compared in lower case, so they also come out
    // in lower case.
    const QString target = (m.replyTo.isEmpty() ? m.fromAddr : m.replyTo).toLower();
    ComposeArgs args;
    args.mode = mode;
    if (mode == ComposeMode::reply) {
        args.to = target;
        args.cc = QString();
    } else if (mode == ComposeMode::replyAll) {
        // Answering one's own message leaves "to" empty, and the other recipients still go to
        // "cc".
        args.to = target.isEmpty() || target == me ? QString() : target;
        QStringList cc;
        for (const QString &r : m.allRecipients) {
            const QString a = r.trimmed().toLower();
            // With me = a@x and target = b@x, the recipients "B@x, a@x, c@x, C@x" leave only
            // "c@x": the first is the target, the second is me and the last is a repeat.
            if (a.isEmpty() || a == me || a == target || cc.contains(a)) continue;
            cc << a;
        }
        args.cc = cc.join(QStringLiteral(", "));
    } else {
        args.to = QString();
        args.cc = QString();
    }
    // The old prefix is removed first, so forwarding "Re: Plan" gives "Fwd: Plan" and repeated
    // replies do not pile up "Re:".
    args.subject = (mode == ComposeMode::forward ? QStringLiteral("Fwd: ") : QStringLiteral("Re: ")) + _baseSubject(m.subject);
    // The draft is treated as plain text, so any markup in it shows up literally.
    if (aiDraft) args.bodyHtml = shareBr(*aiDraft);
    args.quotedHtml = _quoted(m, l, remote);
    args.replied = m;
    return args;
}

// ---- web mail

QString ReaderShare::webSection(const QString &folder) {
    // The exact names must be tested before the "INBOX." prefix, which most of them share and
    // which would turn them into tags.
    if (folder == QLatin1String("INBOX")) return QStringLiteral("inbox");
    if (folder == QLatin1String("INBOX.Sent")) return QStringLiteral("enviados");
    if (folder == QLatin1String("INBOX.Drafts")) return QStringLiteral("rascunhos");
    if (folder == QLatin1String("INBOX.spam")) return QStringLiteral("spam");
    if (folder == QLatin1String("INBOX.Trash")) return QStringLiteral("lixeira");
    // Drops the six characters of "INBOX." and encodes the rest as encodeURIComponent does.
    // "INBOX.Work/Old" gives "tag/Work%2FOld", with the slash encoded so that the name stays one
    // path segment.
    if (folder.startsWith(QLatin1String("INBOX.")))
        return QStringLiteral("tag/") + QString::fromLatin1(QUrl::toPercentEncoding(folder.mid(6), "!*'()"));
    return QStringLiteral("inbox");
}

QString ReaderShare::webMailBase() {
    // The environment variable replaces the built-in address only when it is a valid http or https
    // URL. Trailing slashes are cut because webAddress adds its own "/#".
    QString base = qEnvironmentVariable("ZELTO_MAIL_WEB_BASE").trimmed();
    const QUrl u(base);
    if (base.isEmpty() || !u.isValid() || !(u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http")))
        base = QString::fromLatin1(kWebMailUrl);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString ReaderShare::webAddress(const MailMessage &m, const QString &readerFolder) {
    // The message's own folder comes first, and the reader's folder only fills in when it is
    // empty. Folder "INBOX.Sent" with uid 42 gives an address ending in "/#enviados/42".
    const QString folder = m.folder.isEmpty() ? readerFolder : m.folder;
    return webMailBase() + QStringLiteral("/#") + webSection(folder) + QLatin1Char('/') + QString::number(m.uid);
}

// ---- print

QString ReaderShare::printDocument(const MailMessage &m, const L &l, bool remote) {
    // The file opens in a browser: nothing in it may run, and it loads nothing
    // that the body view would not.
    const QString policy = QStringLiteral("default-src 'none'; style-src 'unsafe-inline'; img-src data:") +
                           (remote ? QStringLiteral(" http: https:") : QString());
    QString out = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">");
    // A policy in a meta element governs only what comes after it, so it has to stay ahead of the
    // message body.
    out += QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + policy + QStringLiteral("\">");
    out += QStringLiteral("<title>") + escapeHtml(m.subject) +
           QStringLiteral("</title><style>body{font-family:-apple-system,Roboto,Arial,sans-serif;color:#202124;margin:28px;"
                          "max-width:820px}h1{font-size:20px;margin:0 0 12px}.meta{color:#5f6368;font-size:13px;line-height:1.6;"
                          "margin-bottom:16px;border-bottom:1px solid #eee;padding-bottom:12px}img{max-width:100%;height:auto}"
                          "table{max-width:100%}a{color:#1a73e8}</style></head><body><h1>");
    out += escapeHtml(m.subject.isEmpty() ? l.t("rd_no_subject") : m.subject);
    out += QStringLiteral("</h1><div class=\"meta\"><b>") + escapeHtml(m.fromName.isEmpty() ? m.fromAddr : m.fromName) +
           QStringLiteral("</b> &lt;") + escapeHtml(m.fromAddr) + QStringLiteral("&gt;<br>") + escapeHtml(longDate(l, m.date));
    if (!m.to.isEmpty()) out += QStringLiteral("<br>") + l.t("rd_to") + QStringLiteral(": ") + escapeHtml(m.to);
    out += QStringLiteral("</div>");
    // Takes the same `remote` value as the policy above, so the filter and the browser rule agree
    // on remote pictures.
    out += m.html.isEmpty() ? shareBr(m.text) : safeHtml(m.html, remote);
    out += QStringLiteral("</body></html>");
    return out;
}

QString ReaderShare::printFileName(const QString &subject) {
    // "Re: Q3/Q4 plan" gives "Re_ Q3_Q4 plan.html". Path separators and accented letters both
    // become underscores.
    const QString base = subject.isEmpty() ? QStringLiteral("email") : subject;
    QString out;
    out.reserve(base.size());
    for (const QChar c : base) {
        const char16_t u = c.unicode();
        const bool word = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
        // Blanks stay, but not control characters (no system takes a line feed in a file name).
        const bool blank = c.isSpace() && u >= 0x20;
        out += word || blank || u == u'.' || u == u'-' ? c : QChar(u'_');
    }
    // Each UTF-16 unit was replaced on its own, so no surrogate pair is left for the cut to split.
    // The name is at most 45 characters long with its extension.
    return out.left(40) + QStringLiteral(".html");
}

QString ReaderShare::writePrintFile(const MailMessage &m, const L &l, bool remote) {
    // Messages whose subjects give the same file name share one path, so a later print replaces
    // the earlier file.
    const QString path = sharePrivateDir() + QLatin1Char('/') + printFileName(m.subject);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    const QByteArray bytes = printDocument(m, l, remote).toUtf8();
    // The order matters: a short write stops before commit(). Callers must be ready for the
    // exception.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
    // Done after commit(), when the new file stands under its final name.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// ---- share links

QString ReaderShare::shareInfo(const L &l, const Json &reply) {
    QString out;
    const Json &pw = member(reply, "hasPassword");
    // The type is tested first, so a missing or non-boolean value is never read as one.
    if (pw.is_boolean() && pw.get<bool>()) out += l.t("sh_with_pw");
    out += l.t("sh_expires_at");
    const QString at = _s(member(reply, "expiresAt"));
    QDateTime when = QDateTime::fromString(at, Qt::ISODateWithMs);
    // Second try, for a time that the format with milliseconds does not accept. If both fail, the
    // text ends after the expiry label.
    if (!when.isValid()) when = QDateTime::fromString(at, Qt::ISODate);
    // Converted so that the reader sees the expiry in their own time zone.
    if (when.isValid()) out += longDate(l, when.toLocalTime());
    return out;
}

// folder_ reads m_.folder, not the moved-from parameter, so m_ must be declared before folder_ in
// the class.
ShareLinkBox::ShareLinkBox(QWidget *context, MailMessage m, QString readerFolder, QWidget *parent)
    : QWidget(parent), context_(context), m_(std::move(m)), folder_(m_.folder.isEmpty() ? std::move(readerFolder) : m_.folder) {
    setObjectName(QStringLiteral("ormail-share-box"));
    setFixedWidth(kShareBoxWidth);
    const L l = L::of(context);
    const QTokens &t = QTokens::of(context);
    const QString ink = cssColor(t.ink);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *title = new QLabel(l.t("sh_title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(ink));
    col->addWidget(title);
    auto *hint = new QLabel(l.t("sh_hint"));
    hint->setWordWrap(true);
    hint->setFixedWidth(kShareBoxWidth);
    hint->setMinimumHeight(hint->heightForWidth(kShareBoxWidth));
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted)));
    col->addWidget(hint);
    auto *expiry = new QHBoxLayout;
    auto *expiresIn = new QLabel(l.t("sh_expires"));
    expiresIn->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    expiry->addWidget(expiresIn);
    ttl_ = new QComboBox;
    ttl_->setObjectName(QStringLiteral("ormail-share-ttl"));
    // The item data is the lifetime in hours: 7 days are 168, 30 days 720 and 365 days 8760.
    const std::pair<const char *, int> choices[] = {{"sh_ttl24", 24}, {"sh_ttl7", 168}, {"sh_ttl30", 720}, {"sh_ttl365", 8760}};
    for (const auto &[key, h] : choices) ttl_->addItem(l.t(key), h);
    // Preselects 7 days. The handler is connected only afterwards and does not see this change, so
    // the initial value of hours_ must match this entry.
    ttl_->setCurrentIndex(1);
    connect(ttl_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected, and the default lifetime applies then.
        hours_ = index < 0 ? ReaderShare::kDefaultHours : ttl_->itemData(index).toInt();
    });
    expiry->addWidget(ttl_, 1);
    col->addLayout(expiry);
    auto *pwLabel = new QLabel(l.t("sh_pw"));
    pwLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(ink));
    col->addWidget(pwLabel);
    pw_ = new QLineEdit;
    pw_->setObjectName(QStringLiteral("ormail-share-pw"));
    pw_->setPlaceholderText(l.t("sh_pw_ph"));
    pw_->setEchoMode(QLineEdit::Password);  // a password is never shown on screen
    col->addWidget(pw_);
    linkLabel_ = new QLabel;
    linkLabel_->setObjectName(QStringLiteral("ormail-share-link"));
    // The text comes from a reply, so it is shown literally and not read as rich text.
    linkLabel_->setTextFormat(Qt::PlainText);
    linkLabel_->setWordWrap(true);
    linkLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    linkLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.accentInk)));
    col->addWidget(linkLabel_);
    infoLabel_ = new QLabel;
    infoLabel_->setObjectName(QStringLiteral("ormail-share-info"));
    infoLabel_->setTextFormat(Qt::PlainText);
    infoLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(t.muted)));
    col->addWidget(infoLabel_);
    auto *buttons = new QHBoxLayout;
    // Takes up the spare width, so the buttons added after it sit at the right.
    buttons->addStretch(1);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        b->setProperty("ormailRole", QStringLiteral("text"));
        buttons->addWidget(b);
        return b;
    };
    auto *close = button("ormail-share-close", l.t("close"));
    connect(close, &QPushButton::clicked, this, &ShareLinkBox::closeRequested);
    copy_ = button("ormail-share-copy", l.t("ai_copy"));
    connect(copy_, &QPushButton::clicked, this, &ShareLinkBox::copy);
    share_ = button("ormail-share-share", l.t("act_share"));
    connect(share_, &QPushButton::clicked, this, &ShareLinkBox::share);
    // Created without a text, because render() picks one from the current state.
    generate_ = button("ormail-share-generate", QString());
    // generate() is a coroutine and the click handler cannot wait for it, so it is detached and
    // reports its own errors in a toast.
    connect(generate_, &QPushButton::clicked, this, [this] { framework::detach(generate(), QStringLiteral("mail share link")); });
    col->addLayout(buttons);
    // Must stay last, as it uses the labels and buttons created above.
    render();
}

void ShareLinkBox::render() {
    // The context widget may be gone by now, and a default L stands in for it.
    const L l = context_ ? L::of(context_) : L();
    const bool has = !link_.isEmpty();
    linkLabel_->setText(link_);
    // Follows link_ alone, so while a new link is being made the previous one stays visible and
    // can still be copied.
    linkLabel_->setVisible(has);
    infoLabel_->setText(info_);
    infoLabel_->setVisible(has);
    copy_->setVisible(has);
    share_->setVisible(has);
    generate_->setEnabled(!generating_);
    generate_->setText(l.t(generating_ ? "sh_generating" : has ? "sh_regen" : "sh_gen"));
}

QCoro::Task<void> ShareLinkBox::generate() {
    // The box can be closed while the request runs. This pointer then turns null, and no member
    // may be touched after the co_await until it has been checked.
    QPointer<ShareLinkBox> self(this);
    // Allows one request at a time, in addition to the button that render() disables.
    if (generating_) co_return;
    generating_ = true;
    render();
    Json reply;
    try {
        // Lifetime and password are read before the coroutine suspends, so later edits in the box
        // do not affect this request.
        auto asking = MailApi(AppState::I()).share(m_.uid, folder_, hours_, pw_->text().trimmed());
        reply = co_await std::move(asking);
    } catch (...) {
        // An exception also arrives after the wait, so the box must be checked here too. link_ and
        // info_ are left alone, and an earlier link survives a failed attempt.
        if (!self) co_return;
        generating_ = false;
        render();
        if (context_) {
            const L l = L::of(context_);
            toast(context_, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
        }
        co_return;
    }
    if (!self) co_return;
    generating_ = false;
    // Replaces the earlier link. If it comes out empty, render() hides the link, its info line and
    // both of its buttons.
    link_ = _s(member(reply, "url"));
    info_ = ReaderShare::shareInfo(context_ ? L::of(context_) : L(), reply);
    render();
}

void ShareLinkBox::copy() {
    // Also reached from share() as its fallback, so the toast is the user's only sign of what
    // happened.
    if (link_.isEmpty()) return;
    platform::Clipboard::setText(link_);
    if (context_) toast(context_, L::of(context_).t("sh_copied"));
}

void ShareLinkBox::share() {
    if (link_.isEmpty()) return;
    platform::Share &sheet = platform::Share::I();
    // A sheet that is present but returns false from shareText() leads to the clipboard as well.
    if (sheet.available() && sheet.shareText(link_, m_.subject)) return;
    // No share sheet on this system: the link goes to the clipboard, and the toast says so.
    copy();
}

} // namespace ormail_kit
