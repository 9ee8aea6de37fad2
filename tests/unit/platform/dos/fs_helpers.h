// Helpers for the tests of the DOS file layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dosfs.h"

struct Listed {
  std::string name;  // UTF-8 of the DOS name
  uint8_t attribute;
  bool operator==(const Listed&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Listed& entry);

// Every entry of a directory search, in the order returned; empty when the
// search finds nothing.
std::vector<Listed> ListDos(std::string_view pattern, uint8_t mask);
std::vector<std::string> ListNames(std::string_view pattern, uint8_t mask);

// The descriptors the process has open.
size_t OpenDescriptorCount();

// A FIFO and a listening UNIX socket at host paths.
void MakeFifo(const std::string& path);
void MakeSocket(const std::string& path);

// The whole content of a file read through the DOS layer, or "ERR<n>".
std::string ReadDos(std::string_view path);
