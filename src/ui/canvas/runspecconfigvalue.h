#pragma once

#include "model/anycodable.h"
#include "model/runferrowispspec.h"

// The stored map of a sub-flow node's spec, as the node's configuration keeps
// it under "runSpec", in the form RunFerrowispSpec::fromConfigValue reads.
AnyCodable::Map runSpecConfigValue(const RunFerrowispSpec& spec);
