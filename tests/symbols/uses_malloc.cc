// A unit that allocates with malloc: check_symbols.cmake must reject it.
#include <stdlib.h>

void* fixture_allocate(size_t size);
void* fixture_allocate(size_t size) { return malloc(size); }
