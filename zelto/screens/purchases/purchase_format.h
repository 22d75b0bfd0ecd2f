#pragma once
// The small rules the purchase board and the purchase detail share: the case
// filter as the server takes it, the badge notice, where a photo lives and
// whether it may carry the app's headers, the stage colour, amounts with
// their currency, date-times cut to the minute, and the photo view.

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/net_image.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace zelto {

// "none" for "none" and "0" (requests without a case); an integer of at least
// 1 in decimal; the empty text (no case filter) for anything else.
QString purchaseCaseQuery(const QString &value);
// "Identify with your badge in REVAVE to view your requests." in the current language.
QString purchaseBadgeNotice();
// "No case" in the current language.
QString purchaseNoCase();
// An http(s) address unchanged; another scheme gives the empty text; a text
// without a scheme is a path on the back-office server. Empty for empty.
QString purchasePhotoUrl(const QString &photo);
// True only when the photo's address has the back-office server's own scheme, host and port.
bool purchasePhotoUsesAuth(const QString &photo);
// The colour of six hexadecimal digits (one "#" allowed), else `fallback`.
QColor purchaseStageColor(const QString &text, const QColor &fallback);
// Whether `palette` is a dark one (its window colour is dark).
bool purchaseDarkPalette(const QPalette &palette);
// The stage colour for marks and texts: as it is, or 35 % of the way to white in a dark theme.
QColor purchaseStageInk(const QColor &stage, bool dark);
// The stage colour behind the pill: at 10 % opacity, 22 % in a dark theme.
QColor purchaseStageTint(const QColor &stage, bool dark);
// "¥1,235" for yen (no or "JPY" currency), "USD 1,234.50" otherwise; empty unless `amount` is a number.
QString purchaseMoney(const Json &amount, const QString &currency);
// The value as text, trimmed; a date and time joined by a blank is cut to the minute.
QString _purchaseWhen(const Json &value);
// The photo view: `address` (the empty text shows `fallback` at once) with
// the app's headers when `withAuth`; `fallback` also shows when it fails.
NetImage *_purchaseImage(const QString &address, bool withAuth, QWidget *fallback, ImageFit fit = ImageFit::Cover,
                         std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt,
                         QWidget *parent = nullptr);
// The elements of `value` that are maps, when it is a list.
QList<Json> purchaseMaps(const Json &value);
// The value under `key` when `map` is a map that has it, else null; by reference.
const Json &purchaseAt(const Json &map, const char *key);
// asStr of `map`'s `key`.
inline QString purchaseStr(const Json &map, const char *key) { return asStr(map.value(key, Json())); }

// The glyphs and the muted colour of the purchase pages.
namespace purchase_ui {
inline constexpr char32_t kShoppingBag = 0xe15b;
inline constexpr char32_t kCheck = 0xe06c;
inline constexpr char32_t kTruck = 0xe194;
inline constexpr char32_t kCircleX = 0xe084;
inline constexpr char32_t kLink = 0xe102;
inline constexpr char32_t kStore = 0xe3e4;
inline constexpr char32_t kMapPin = 0xe111;
inline constexpr char32_t kBriefcase = 0xe062;
inline constexpr char32_t kSearch = 0xe151;
inline constexpr char32_t kCalendar = 0xe063;
inline constexpr char32_t kChevronLeft = 0xe06e;
inline constexpr char32_t kChevronRight = 0xe06f;
inline constexpr char32_t kRefresh = 0xe145;
inline const QColor kMutedInk{0x64, 0x74, 0x8B};
} // namespace purchase_ui

} // namespace zelto
