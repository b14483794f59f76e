#pragma once

#include <QStringView>

// Numeric string order, the same on every machine (no locale, no collator):
// where both texts hold a run of ASCII digits they compare by its value
// ("10" after "9"; leading zeros carry none), every other character by its
// UTF-16 unit, case-sensitive; a text that ends first is smaller. Returns
// <0, 0 or >0.
int numericStringCompare(QStringView a, QStringView b);
