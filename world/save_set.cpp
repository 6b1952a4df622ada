#include "world/save_set.h"
