#pragma once
// The app's names for the HTTP transport it shares with the kits
// (platform/api_transport.h).

#include "platform/api_transport.h"

namespace zelto {

using Json = nlohmann::ordered_json;
using Duration = framework::Duration;
using platform::appendFormEncoded;
using platform::CancelHandle;
using platform::CancelToken;
using platform::encodeForm;
using platform::FormFields;
using platform::HeaderList;
using platform::headerValue;
using platform::HttpClient;
using platform::HttpFailure;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::kMaxJsonAnswerBytes;
using platform::MultipartForm;
using platform::ProgressFn;
using platform::setHeader;

} // namespace zelto
