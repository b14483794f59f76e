#pragma once

#include "model/jsonwriter.h"
#include "platform/httpclient.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

// What every provider client shares: the application's HTTP client, the
// run's stop token, and the rules for requests and replies.
struct AIConnection {
    std::shared_ptr<HttpClient> http;
    std::stop_token stop;
};

// Replies of AI providers stay well under this; a larger one is refused.
inline constexpr qint64 kAIMaxReplyBytes = 64ll * 1024 * 1024;

// Sends one request: no automatic redirects, the given idle time-out, the
// reply size cap. A transport failure throws AITransportError; a body that
// cannot be written, or a URL that is not one, AIReplyFormatError.
HttpResponse sendAIRequest(const AIConnection& connection, const QByteArray& method, const QString& url,
                           const HttpHeaders& headers, const std::optional<JsonValue>& body,
                           std::chrono::seconds timeout);

// How a provider puts an error in its reply body.
enum class AIErrorShape {
    messageInErrorObject, // {"error": {"message": "..."}}
    errorText,            // {"error": "..."}
};

// The reply checks every model call shares: a body that is not JSON throws
// AIReplyFormatError (before the status is looked at); an error message in
// the body throws apiError with it; a status of 400 or more throws apiError
// "HTTP <status>: Request failed". A top level that is not an object reads
// as an empty object.
QJsonObject checkedAIReply(const HttpResponse& response, AIErrorShape shape);

// The body as a JSON object without any check but the parse (model listings).
QJsonObject parsedAIReply(const HttpResponse& response);

// The temperature clamped to [low, high] (NaN gives low), cut to two
// decimals through its "%.2f" text, so 0.7 goes out as 0.7.
double encodedTemperature(double temperature, std::optional<double> low, std::optional<double> high);

// An integer JSON value (not a double), or none.
std::optional<qint64> jsonInteger(const QJsonValue& value);
