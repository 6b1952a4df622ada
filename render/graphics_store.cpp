#include "render/graphics_store.h"

namespace wyrmhold {

void save_graphics_dat() {}
void load_graphics_dat() {}

}  // namespace wyrmhold
