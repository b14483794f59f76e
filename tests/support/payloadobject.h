#pragma once

#include "model/payloadvalue.h"

#include <initializer_list>
#include <utility>

// A JSON object value from its entries, for writing expected payloads.
inline PayloadValue obj(std::initializer_list<std::pair<QString, PayloadValue>> entries)
{
    PayloadMap m;
    for (const auto& [k, v] : entries)
        m.insert(k, v);
    return PayloadValue::json(m);
}
