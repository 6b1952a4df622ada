#include "render/catalogue.h"

namespace wyrmhold {

void load_graphics_catalogue() {}

}  // namespace wyrmhold
