#pragma once
// Images the mail service keeps behind the session's token (avatars,
// attachment previews): the bytes are fetched once through the kit's REST
// client and the shared image cache, then decoded at the width they are shown.

#include "ormail_kit/src/core/json_read.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace ormail_kit {

class AuthImage {
public:
    // Decodes `bytes` scaled to `width` pixels wide (aspect kept; none: as
    // stored); a null image for bytes that are no image or too large to decode.
    static QImage decode(const QByteArray &bytes, int width);
    // GET `path` with `query` under the account's cache scope, then decode.
    // A null image for an empty answer; failures of the request pass on.
    static QCoro::Task<QImage> load(QString path, Json query, int width);
    // The cache key of a request of the current account.
    static QString cacheKey(const QString &path, const Json &query);
};

} // namespace ormail_kit
