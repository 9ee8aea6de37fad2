// Placeholders until the conversion subsystem lands.
#include "dictsearch.h"
#include "run.h"

void RunConversion(uint8_t, std::string_view, std::string_view) {}
std::string FindDictionaryDir(std::string_view, std::string_view) { return {}; }
void ChooseDictionary() {}
