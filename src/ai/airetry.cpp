#include "ai/airetry.h"

#include "ai/aiexecutionerror.h"

namespace {

bool isRetryableStatus(int status)
{
    return status == 429 || status >= 500;
}

// "HTTP " then at most three characters read as a base-10 integer.
std::optional<int> statusFromText(const QString& message)
{
    if (!message.startsWith(QLatin1String("HTTP ")))
        return std::nullopt;
    bool ok = false;
    const int status = message.mid(5, 3).toInt(&ok, 10);
    return ok ? std::optional<int>(status) : std::nullopt;
}

} // namespace

bool isRetryableAIFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AITransportError& error) {
        return error.error().kind != HttpError::Kind::TimedOut;
    } catch (const AIExecutionError& error) {
        if (error.errorCase() != AIExecutionError::Case::apiError)
            return false;
        if (error.httpStatus() && isRetryableStatus(*error.httpStatus()))
            return true;
        const std::optional<int> status = statusFromText(error.message());
        return status && isRetryableStatus(*status);
    } catch (...) {
        return false;
    }
}

bool isCancelledAITransfer(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AITransportError& error) {
        return error.error().kind == HttpError::Kind::Cancelled;
    } catch (...) {
        return false;
    }
}
