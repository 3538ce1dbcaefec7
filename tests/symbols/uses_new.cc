// A unit that allocates with operator new: check_symbols.cmake must reject
// it.
int* fixture_make(int value);
int* fixture_make(int value) { return new int(value); }
