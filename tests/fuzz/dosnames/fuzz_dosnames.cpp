// The DOS names of a directory on random host names.
//
// The input is a list of host names separated by "/" (a byte no host name
// holds). Every entry must get a valid 8.3 name, no two the same; a valid
// name that no earlier name in byte order claims keeps itself; the result
// must not depend on the order of the list; names kept from an assignment of
// part of the list must stay. Patterns made of the same bytes must not crash
// the matcher, and every name matches itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dosnames.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string PlainName(const std::string& host) {
  std::string sjis;
  if (!SjisOfHostName(host, sjis)) return {};
  std::string upper = UpperDosName(sjis);
  return IsValidDosName(upper) ? upper : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::set<std::string> unique;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('/', start);
    if (end == std::string_view::npos) end = input.size();
    std::string name(input.substr(start, end - start));
    if (!name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos) unique.insert(name);
    start = end + 1;
  }
  std::vector<std::string> hosts(unique.rbegin(), unique.rend());
  std::vector<std::string> names = AssignDosNames(hosts);
  Check(names.size() == hosts.size());

  std::set<std::string> seen;
  std::set<std::string> claimed;  // plain names, in byte order of the hosts
  for (auto it = unique.begin(); it != unique.end(); ++it) {
    size_t i = static_cast<size_t>(std::find(hosts.begin(), hosts.end(), *it) - hosts.begin());
    Check(IsValidDosName(names[i]));
    Check(seen.insert(names[i]).second);
    Check(MatchDosPattern(names[i], names[i]));
    std::string plain = PlainName(*it);
    if (!plain.empty() && claimed.insert(plain).second) Check(names[i] == plain);
  }

  std::vector<std::string> sorted(unique.begin(), unique.end());
  std::vector<std::string> again = AssignDosNames(sorted);
  for (size_t i = 0; i < sorted.size(); ++i) Check(again[sorted.size() - 1 - i] == names[i]);

  // Keep the names of every other entry, then assign the whole list again.
  std::vector<std::string> part;
  for (size_t i = 0; i < sorted.size(); i += 2) part.push_back(sorted[i]);
  std::vector<std::string> partNames = AssignDosNames(part);
  std::unordered_map<std::string, std::string> kept;
  for (size_t i = 0; i < part.size(); ++i) kept.emplace(part[i], partNames[i]);
  std::vector<std::string> withKept = AssignDosNames(sorted, kept);
  std::set<std::string> seenKept;
  for (size_t i = 0; i < sorted.size(); ++i) {
    Check(IsValidDosName(withKept[i]));
    Check(seenKept.insert(withKept[i]).second);
    if (i % 2 == 0) Check(withKept[i] == kept[sorted[i]]);
  }

  for (const std::string& pattern : sorted) {
    for (const std::string& name : names) (void)MatchDosPattern(pattern, name);
  }
  return 0;
}
