#pragma once
// Signing in with e-mail and password against the back office.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zelto {

// Posts the credentials to "system/api/mobile/login.php" without the bearer
// header and stores the session it answers with (Session::login). Throws
// ApiException: the server's refusals and network failures as they come, a
// success without a token as 422.
// `stillWanted`, when given, is asked once the server has answered: false
// (the session was opened another way meanwhile) drops the answer and
// nothing is stored. The result says whether this sign-in stored the session.
QCoro::Task<bool> zeltoPasswordLogin(QString email, QString password, std::function<bool()> stillWanted = {});

} // namespace zelto
