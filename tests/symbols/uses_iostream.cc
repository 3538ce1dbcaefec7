// A unit that writes through iostreams: check_symbols.cmake must reject it.
#include <iostream>

void fixture_say(const char* text);
void fixture_say(const char* text) { std::cout << text; }
