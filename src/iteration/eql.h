#pragma once

#include "methods/method.h"
#include "vantorik/vantorik.h"
