// The one-time allocation and release of every start-up buffer. Each module
// declares and allocates its own buffers; these two put them in order.
#pragma once

namespace wyrmhold {

// Makes the largest buffers (lap records, trig tables, track map) on huge pages
// and starts helper threads on their start values, for alloc_globals to take
// over. Reports nothing: where the memory is not there, alloc_globals makes
// them itself.
void prepare_globals();
// Waits for the helpers and releases what prepare_globals made, for a start-up
// that ends before alloc_globals.
void drop_prepared_globals();
// Allocates and initialises every start-up buffer, in table order, then the
// path arrays; the helpers of prepare_globals have ended when it returns.
void alloc_globals();
// Releases the buffers (null ones skipped); lap records and trig tables stay.
void free_globals();

}  // namespace wyrmhold
