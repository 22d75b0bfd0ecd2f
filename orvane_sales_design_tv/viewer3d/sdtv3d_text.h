#pragma once
// The 3D viewer's own texts, in four languages: "pt", "jp", "en" and "tl".
// Any other language code reads the Japanese column; an unknown key is empty.

#include <QString>

namespace orvane_sales_design_tv {

QString sdtv3dText(const QString &key, const QString &lang);

} // namespace orvane_sales_design_tv
