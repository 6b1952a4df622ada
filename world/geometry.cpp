#include "world/geometry.h"
