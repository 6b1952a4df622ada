// The one-time allocation and release of every start-up buffer. Each module
// declares and allocates its own buffers; these two put them in order.
#pragma once

namespace wyrmhold {

// Allocates and initialises every start-up buffer, in table order, then the path arrays.
void alloc_globals();
// Releases the buffers (null ones skipped); lap records and trig tables stay.
void free_globals();

}  // namespace wyrmhold
