// An include that points up a floor: the check must refuse this tree.
#pragma once
#include "high/top.h"
