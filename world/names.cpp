#include "world/names.h"
