#pragma once
// How the profile kit reaches its server: the host application implements
// these four requests over its own HTTP client (addresses, authentication,
// decoding are the host's). Paths are relative to the host's API root. A
// failed request throws; transport-level failures should be thrown as
// OrvaneProfileException with a code and, when there is one, a message for
// the user.

#include "orvane_profile/model.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace orvane_profile {

class OrvaneProfileTransport {
public:
    virtual ~OrvaneProfileTransport() = default;

    // GET of `path` with the query parameters; the reply's JSON object.
    virtual QCoro::Task<Json> getJson(QString path, TextMap query = {}) = 0;
    // POST of `body` as JSON; the reply's JSON object.
    virtual QCoro::Task<Json> postJson(QString path, Json body) = 0;
    // Multipart POST of the form fields and the contents of the local file
    // `filePath` as one more part; the reply's JSON object.
    virtual QCoro::Task<Json> postFile(QString path, TextMap fields, QString filePath) = 0;
    // GET of `path`; the raw body.
    virtual QCoro::Task<QByteArray> getBytes(QString path) = 0;
};

} // namespace orvane_profile
