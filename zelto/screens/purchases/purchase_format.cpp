/*
 * Turns raw request fields into what the purchase pages show or send: filter values, addresses,
 * colours, amounts, times and JSON lookups. The functions keep no state of their own; texts depend
 * on the current app language and addresses on the configured server. Input that does not fit ends
 * in an empty text, an empty list, a null value or the caller's fallback, not in an error. For
 * photos, purchasePhotoUrl settles the address and purchasePhotoUsesAuth judges that settled
 * address.
 */
#include "zelto/screens/purchases/purchase_format.h"

#include "zelto/core/config.h"
#include "zelto/l10n/app_lang.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace zelto {

namespace {

// English is the last branch, so a language code without a text here, such as "de", falls back to
// it.
QString byLanguage(const char *pt, const char *ja, const char *en, const char *tl, const char *zh, const char *vi,
                   const char *es) {
    const QString code = AppLang::current();
    const char *text = code == QLatin1String("pt")   ? pt
                       : code == QLatin1String("ja") ? ja
                       : code == QLatin1String("tl") ? tl
                       : code == QLatin1String("zh") ? zh
                       : code == QLatin1String("vi") ? vi
                       : code == QLatin1String("es") ? es
                                                     : en;
    return QString::fromUtf8(text);
}

std::optional<QUrl> withScheme(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

int portOf(const QUrl &url) { return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) ? 80 : 443); }

// Digits grouped by threes from the right with ",".
QString grouped(const QString &digits) {
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: "1234567" gets one at i = 1 (6
        // left) and at i = 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

} // namespace

QString purchaseCaseQuery(const QString &value) {
    if (value == QLatin1String("none") || value == QLatin1String("0")) return QStringLiteral("none");
    // Checked before toLongLong, which would also take a minus sign and surrounding blanks. "\z"
    // refuses a trailing line break, which "$" would let through.
    static const QRegularExpression digits(QStringLiteral("^[+]?[0-9]+\\z"));
    if (!digits.match(value).hasMatch()) return {};
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    // Going through the number evens out the text: "007" and "+7" both become "7". Digits beyond
    // 64 bits clear `ok` and mean no filter.
    return ok && n >= 1 ? QString::number(n) : QString();
}

QString purchaseBadgeNotice() {
    return byLanguage("Identifique-se com o crachá no REVAVE para consultar seus pedidos.",
                      "REVAVEで社員証を読み取って依頼を確認してください。",
                      "Identify with your badge in REVAVE to view your requests.",
                      "Magpakilala gamit ang iyong badge sa REVAVE upang makita ang mga kahilingan.",
                      "请在 REVAVE 中扫描工牌以查看您的申请。", "Quét thẻ nhân viên trong REVAVE để xem yêu cầu của bạn.",
                      "Identifícate con tu tarjeta en REVAVE para consultar tus solicitudes.");
}

QString purchaseNoCase() {
    return byLanguage("Sem caso", "案件なし", "No case", "Walang kaso", "无案件", "Không có vụ việc", "Sin caso");
}

QString purchasePhotoUrl(const QString &photo) {
    const QString text = photo.trimmed();
    if (text.isEmpty()) return {};
    if (const auto url = withScheme(text)) {
        const QString scheme = url->scheme().toLower();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? text : QString();
    }
    return AppConfig::revave(text);
}

bool purchasePhotoUsesAuth(const QString &photo) {
    const auto url = withScheme(purchasePhotoUrl(photo));
    const QUrl base(AppConfig::revaveBase());
    if (!url || !base.isValid()) return false;
    // The headers carry the user's token, so the same host on another port or scheme counts as a
    // different receiver.
    return url->scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url->host().compare(base.host(), Qt::CaseInsensitive) == 0 && portOf(*url) == portOf(base);
}

QColor purchaseStageColor(const QString &text, const QColor &fallback) {
    QString rest = text;
    const int hash = rest.indexOf(u'#');
    if (hash >= 0) rest.remove(hash, 1);
    static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}\\z"));
    if (!six.match(rest).hasMatch()) return fallback;
    return QColor::fromRgb(QRgb(0xFF000000u | rest.toUInt(nullptr, 16)));
}

bool purchaseDarkPalette(const QPalette &palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor purchaseStageInk(const QColor &stage, bool dark) {
    if (!dark) return stage;
    // Moves a channel 35 % of its distance to 255: 22 becomes 22 + 233 * 0.35 = 103.55, rounded to
    // 104.
    const auto toWhite = [](int c) { return int(std::lround(c + (255 - c) * 0.35)); };
    return QColor(toWhite(stage.red()), toWhite(stage.green()), toWhite(stage.blue()), stage.alpha());
}

QColor purchaseStageTint(const QColor &stage, bool dark) {
    QColor tint = stage;
    tint.setAlphaF(dark ? 0.22f : 0.10f);
    return tint;
}

QString purchaseMoney(const Json &amount, const QString &currency) {
    if (!amount.is_number()) return {};
    const double value = amount.get<double>();
    if (!std::isfinite(value)) return {};
    const QString code = currency.trimmed().toUpper();
    const bool yen = code.isEmpty() || code == QLatin1String("JPY");
    const int decimals = yen ? 0 : 2;
    // Rounded once, in the smallest unit shown, so a carry reaches the whole part: 999.995 becomes
    // 100000 units and shows as 1,000.00.
    const double scaled = std::round(std::fabs(value) * std::pow(10.0, decimals));
    // Up to 2^53, about 9.007e15, a double holds whole numbers exactly; the limit stays below
    // that.
    if (scaled > 9e15) return {};
    const qint64 units = qint64(scaled);
    const qint64 whole = decimals ? units / 100 : units;
    QString text = grouped(QString::number(whole));
    if (decimals) text += u'.' + QStringLiteral("%1").arg(units % 100, 2, 10, QChar(u'0'));
    // The sign follows the rounded units, so -0.4 yen shows as "¥0" and not as "¥-0".
    if (value < 0 && units != 0) text.prepend(u'-');
    return yen ? QStringLiteral("¥") + text : code + u' ' + text;
}

QString _purchaseWhen(const Json &value) {
    const QString text = asStr(value).trimmed();
    if (text.size() > 15 && text.at(10) == u' ') return text.left(16);
    return text;
}

NetImage *_purchaseImage(const QString &address, bool withAuth, QWidget *fallback, ImageFit fit,
                         std::optional<double> width, std::optional<double> height, QWidget *parent) {
    auto *image = new NetImage(parent);
    image->setBox(width, height);
    image->setFit(fit);
    if (withAuth) image->setAuthAddress(address);
    if (fallback) {
        // The fallback stands in both while nothing is there and on failure.
        image->setErrorView(fallback);
    }
    // The address goes in last, so whatever setUrl starts finds box, fit, headers and fallback in
    // place.
    image->setUrl(address);
    return image;
}

const Json &purchaseAt(const Json &map, const char *key) {
    // Static, so the reference for a missing value outlives the call. A found value points into
    // `map` and is valid only as long as `map` is.
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

QList<Json> purchaseMaps(const Json &value) {
    QList<Json> out;
    if (!value.is_array()) return out;
    for (const Json &v : value)
        if (v.is_object()) out << v;
    return out;
}

} // namespace zelto
