#pragma once
// The live office's data source over the back office: the calls of
// "api/mobile/revave/v1/office_v3.php" (GET and POST with `call` and
// `screen_lang` first) and the office's preferences, stored under "zelto.".
// A refusal with status 403 on GET becomes the failure "403 forbidden",
// which the office shows as its no-access state; every other failure is the
// client's ApiException (its text: the reply's "message", else its "error",
// else the raw reply, else "HTTP " and the status). It holds no state: the
// office page makes a new one for each view.

#include "orvane_sales_design_tv/source/office_data_source.h"

namespace zelto {

class OfficeV3Source : public orvane_sales_design_tv::OfficeDataSource {
public:
    static inline const QString kPath = QStringLiteral("api/mobile/revave/v1/office_v3.php");
    static inline const QString kPrefPrefix = QStringLiteral("zelto.");

    using Json = orvane_sales_design_tv::Json;

    QCoro::Task<Json> get(QString call, QString lang, Json extra = Json::object()) override;
    QCoro::Task<Json> post(QString call, QString lang, Json body) override;
    QCoro::Task<std::optional<QString>> prefGet(QString key) override;
    QCoro::Task<void> prefSet(QString key, QString value) override;
};

} // namespace zelto
