#pragma once

#include "model/payloadvalue.h"

// JSON text held in strings (trimmed, an object or a list at the top) becomes
// structure, at every depth, including JSON text found inside opened JSON.
// Anything else is unchanged. The log viewer shows payloads this way, both as
// they pass through its node and when a past run's input is shown again.
PayloadValue expandEmbeddedJSON(const PayloadValue& value);
