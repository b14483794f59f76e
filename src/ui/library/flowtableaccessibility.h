#pragma once

// The library table draws its rows itself; this gives assistive technology
// one element per section header and row (in the order shown), each row's
// status dot under its row and each folder's Open button under its header.
void installFlowTableAccessibility();
