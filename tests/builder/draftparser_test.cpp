#include "builder/draftparser.h"

#include <gtest/gtest.h>
