// Placeholder until the environment block lands: an empty environment.
#include "environment.h"

const std::vector<uint8_t>& DosEnvironmentBlock() {
  static const std::vector<uint8_t> block = {0, 0};
  return block;
}
const std::string& DataDirectory() {
  static const std::string none;
  return none;
}
void SetEnvironmentForTest(const std::string&, const std::string&) {}
void ResetEnvironment() {}
