#include "tools/circuits.h"

namespace wyrmhold {

void make_shipped_data() {}

}  // namespace wyrmhold
