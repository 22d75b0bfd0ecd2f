#pragma once
// Signing in with e-mail and password against the back office.

#include <QCoro/QCoroTask>
#include <QString>

namespace zelto {

// Posts the credentials to "system/api/mobile/login.php" without the bearer
// header and stores the session it answers with (Session::login). Throws
// ApiException: the server's refusals and network failures as they come, a
// success without a token as 422.
QCoro::Task<void> zeltoPasswordLogin(QString email, QString password);

} // namespace zelto
