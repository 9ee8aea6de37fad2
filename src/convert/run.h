// The conversion run: the document into its KDL file through KUDELJR.$$$.
#pragma once

#include <cstdint>
#include <string_view>

void RunConversion(uint8_t separator, std::string_view dictionaryName, std::string_view documentName);
