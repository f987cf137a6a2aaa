// The documentation index: index and clone locations, index building and the
// search commands. Include this header to use any of them.
#pragma once

#include "build.h"
#include "errors.h"
#include "index.h"
#include "paths.h"
#include "search.h"
