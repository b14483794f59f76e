#pragma once

#include "model/jsonwriter.h"
#include "model/payloadvalue.h"

#include <cstdint>

// Payload values as plain JSON for callers outside the flow (an assistant, a
// calling flow): a file is its path, a spilled blob is a marker text (its
// content is never read here), null is JSON null, numbers are doubles.
JsonValue jsonObject(const PayloadValue& value);

// The marker that stands for a spilled value in plain JSON.
QString spilledBlobMarker();

// As jsonObject(), but a value whose compact JSON form, written as the one
// element of a list (both brackets counted, "/" escaped), is longer than
// `maxBytes` becomes a text: the first max(maxBytes - 32, 0) user-perceived
// characters of the value's text form followed by "…[truncated]". A value
// that cannot be written as JSON comes back converted but uncut.
JsonValue cappedJSONValue(const PayloadValue& value, std::int64_t maxBytes);
