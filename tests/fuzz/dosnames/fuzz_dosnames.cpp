// DOS names and DOS paths on random host names.
//
// Names (first byte even): the rest is a list of host names separated by
// "/" (a byte no host name holds). Every entry must get a valid 8.3 name, no
// two the same; a valid name that no earlier name in byte order claims keeps
// itself; the result must not depend on the order of the list; names kept
// from an assignment of part of the list must stay. Patterns made of the
// same bytes must not crash the matcher, and every name matches itself.
//
// Paths (first byte odd): the same list makes a directory tree on the disk
// (the first byte of each name says file or directory, and whether it goes
// into the first directory made); what follows a NUL are DOS paths, one a
// line. Every entry listed opens by its DOS name (an alias included), with
// its ASCII letters in either case, and through the paths that name it
// otherwise ("/" for "\", ".", "..", the drive and the whole path); the
// DOS paths open what a step-by-step walk through the listings finds, a
// two-byte character whose second byte is 5Ch never taken for a separator;
// a start directory deep in the tree has a DOS form of at most 64 bytes
// (or a drive of its own) that leads back to it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>

#include "fuzz_directory.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/dosnames.h"
#include "platform/dos/scratch.h"
#include "text/charset.h"

namespace {

std::string g_tree;  // the host directory of the paths' tree

void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_dosnames: %s\n", what.c_str());
  if (!g_tree.empty()) RemoveTree(g_tree);
  LeaveFuzzDirectory();
  std::abort();
}

void Check(bool ok) {
  if (!ok) Fail("a name rule does not hold");
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

std::string PlainName(const std::string& host) {
  std::string sjis;
  if (!SjisOfHostName(host, sjis)) return {};
  std::string upper = UpperDosName(sjis);
  return IsValidDosName(upper) ? upper : std::string();
}

void RunNames(std::string_view input) {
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
}

// The whole content of a file read through the DOS layer, or "ERR<n>".
std::string ReadDos(const std::string& path) {
  int handle = -1;
  if (int err = DosOpen(path, DosOpenMode::Read, handle)) return "ERR" + std::to_string(err);
  std::string content;
  char buf[512];
  size_t got = 0;
  while (DosRead(handle, buf, sizeof buf, got) == 0 && got > 0) content.append(buf, got);
  DosClose(handle);
  return content;
}

bool WriteHostFile(const std::string& path, std::string_view content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fd);
  return ok;
}

// The DOS layer starts in the host directory (its names are read afresh);
// the process's own directory stays.
void StartDosIn(const std::string& dir) {
  int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0 || chdir(dir.c_str()) != 0) Fail("cannot enter " + dir);
  InitDosFileSystem();
  if (fchdir(back) != 0) Fail("cannot go back");
  close(back);
}

// A DOS name with its ASCII letters in lower case, second bytes of two-byte
// characters left as they are.
std::string LowerDosName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    auto b = static_cast<unsigned char>(name[i]);
    if (IsLeadByte(b) && i + 1 < name.size()) {
      out += name[i];
      out += name[++i];
    } else {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    }
  }
  return out;
}

bool SameDosName(std::string_view a, std::string_view b) { return UpperDosName(a) == UpperDosName(b); }

// A directory as listed: DOS name to what its entry is (the content of a
// file, which is its path in the tree; "/" and the index of a directory).
struct Listing {
  std::map<std::string, std::string> entries;
};

Listing ListDos(const std::string& dir) {
  Listing listing;
  DosSearch search;
  std::string pattern = dir.empty() ? "*.*" : dir + "\\*.*";
  for (int rc = DosFindFirst(pattern, kAttrHidden | kAttrDirectory, search); rc == 0; rc = DosFindNext(search)) {
    const DosSearchEntry& e = search.found;
    if (e.name == "." || e.name == "..") continue;
    Check(listing.entries.count(e.name) == 0, "two entries listed under one DOS name");
    listing.entries[e.name] =
        (e.attribute & kAttrDirectory) ? "/" : ReadDos(dir.empty() ? e.name : dir + "\\" + e.name);
  }
  return listing;
}

// Splits a DOS path as the DOS layer must: "\" and "/" separate, except a
// 5Ch that is the second byte of a two-byte character; a closing "." of a
// part that is not all dots is dropped. False for an empty part.
bool SplitDosPath(std::string_view path, std::vector<std::string>& parts) {
  parts.clear();
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part.empty()) return false;
      if (part.back() == '.' && part.find_first_not_of('.') != std::string::npos) part.pop_back();
      parts.push_back(part);
      part.clear();
      continue;
    }
    part += path[i];
    if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) part += path[++i];
  }
  return true;
}

void RunPaths(uint8_t flags, std::string_view input) {
  size_t nul = input.find('\0');
  std::string_view tree = input.substr(0, nul);
  std::string_view queries = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  g_tree = FuzzHostPath("T");
  RemoveTree(g_tree);
  if (mkdir(g_tree.c_str(), 0755) != 0) Fail("cannot make the tree");
  // What the tree holds: host path below the tree to content ("/" for a
  // directory).
  std::map<std::string, std::string> made;
  std::string sub;  // the first directory made at the top
  size_t start = 0;
  while (start < tree.size()) {
    size_t end = tree.find('/', start);
    if (end == std::string_view::npos) end = tree.size();
    std::string_view token = tree.substr(start, end - start);
    start = end + 1;
    if (token.size() < 2 || token.size() > 120) continue;
    auto kind = static_cast<uint8_t>(token[0]);
    std::string name(token.substr(1));
    if (name == "." || name == ".." || IsScratchHostName(name)) continue;
    std::string relative = (kind & 2) && !sub.empty() ? sub + "/" + name : name;
    if (made.count(relative)) continue;
    std::string host = g_tree + "/" + relative;
    if (kind & 1) {
      if (mkdir(host.c_str(), 0755) != 0) continue;
      made[relative] = "/";
      if (sub.empty() && relative == name) sub = name;
    } else {
      if (!WriteHostFile(host, relative)) continue;
      made[relative] = relative;
    }
  }
  StartDosIn(g_tree);

  // Every entry of the top and of the first directory, by its DOS name.
  Listing top = ListDos("");
  char real[PATH_MAX];
  std::string subHost = !sub.empty() && realpath((g_tree + "/" + sub).c_str(), real) ? real : "";
  std::string subDos;
  for (const auto& [dos, what] : top.entries) {
    if (what == "/") {
      // The first directory made: the listed directory that leads to it.
      std::string hostPath;
      if (!sub.empty() && subDos.empty() && HostPathOfDos(dos, hostPath) && hostPath == subHost) subDos = dos;
      continue;
    }
    Check(made.count(what) && made[what] == what, "a DOS name opens no file of the tree: " + dos + " gives " + what);
    Check(ReadDos(LowerDosName(dos)) == what, "a DOS name in lower case opens another file: " + dos);
  }
  size_t topFiles = 0;
  for (const auto& [relative, what] : made) topFiles += what != "/" && relative.find('/') == std::string::npos;
  size_t listedFiles = 0;
  for (const auto& [dos, what] : top.entries) listedFiles += what != "/";
  Check(listedFiles == topFiles, "the files of the tree and those listed differ");

  Check(sub.empty() || !subDos.empty(), "no listed directory leads to the first directory made");
  if (!subDos.empty()) {
    Listing inner = ListDos(subDos);
    size_t subFiles = 0;
    for (const auto& [relative, what] : made) subFiles += what != "/" && relative.rfind(sub + "/", 0) == 0;
    size_t listed = 0;
    for (const auto& [dos, what] : inner.entries) listed += what != "/";
    Check(listed == subFiles, "the files of a directory and those listed in it differ: " + subDos);
    std::string here = DosCurrentDirectory();
    std::string absolute = here + (here.back() == '\\' ? "" : "\\") + subDos;
    for (const auto& [dos, what] : inner.entries) {
      if (what == "/") continue;
      Check(made.count(what) && made[what] == what, "a DOS path opens no file of the tree: " + subDos + "\\" + dos);
      for (const std::string& path : {subDos + "/" + dos, ".\\" + subDos + "\\" + dos, subDos + "\\.\\" + dos,
                                      subDos + "\\..\\" + subDos + "\\" + dos, absolute + "\\" + dos,
                                      LowerDosName(subDos) + "\\" + LowerDosName(dos)}) {
        Check(ReadDos(path) == what, "a path of the file opens something else: " + path);
      }
    }
  }

  // The given DOS paths, walked through the listings.
  size_t qstart = 0;
  while (qstart < queries.size()) {
    size_t end = queries.find('\n', qstart);
    if (end == std::string_view::npos) end = queries.size();
    std::string query(queries.substr(qstart, end - qstart));
    qstart = end + 1;
    (void)ReadDos(query);  // whatever it is, it opens or fails
    std::vector<std::string> parts;
    if (query.empty() || query.find_first_of("*?:") != std::string::npos || query[0] == '\\' || query[0] == '/' ||
        !SplitDosPath(query, parts)) {
      continue;
    }
    std::vector<std::string> dirs;  // DOS names of the directories walked into
    std::string found;              // what the last part is, when it is found
    bool walked = true;
    for (size_t i = 0; i < parts.size() && walked; ++i) {
      const std::string& part = parts[i];
      bool last = i + 1 == parts.size();
      if (part == ".") {
        found = "/";
        continue;
      }
      if (part == "..") {
        if (dirs.empty())
          walked = false;  // out of the tree: not walked here
        else
          dirs.pop_back();
        found = "/";
        continue;
      }
      std::string dir;
      for (const std::string& d : dirs) dir += (dir.empty() ? "" : "\\") + d;
      Listing listing = ListDos(dir);
      auto it = std::find_if(listing.entries.begin(), listing.entries.end(),
                             [&](const auto& e) { return SameDosName(e.first, part); });
      if (it == listing.entries.end()) {
        walked = false;  // a name that finds no entry by its DOS name
      } else if (it->second == "/") {
        dirs.push_back(it->first);
        found = "/";
      } else if (last) {
        found = it->second;
      } else {
        walked = false;
      }
    }
    if (!walked || found.empty()) continue;
    std::string got = ReadDos(query);
    if (found == "/") {
      Check(got == "ERR5", "a path to a directory opens as a file: " + query);
    } else {
      Check(got == found, "a path opens another file than the walk finds: " + query);
    }
  }

  // A start directory deep down: its DOS form fits in 64 bytes with its
  // closing "\", or it is a drive of its own, and it leads back to it.
  if (flags & 2) {
    std::string name = sub.empty() ? std::string("deep") : sub;
    std::string deep = g_tree;
    int depth = 1 + (flags >> 2) % 12;
    for (int i = 0; i < depth; ++i) {
      deep += "/" + name;
      if (mkdir(deep.c_str(), 0755) != 0 && errno != EEXIST) break;
    }
    if (WriteHostFile(deep + "/F", "deep")) {
      StartDosIn(deep);
      std::string here = DosCurrentDirectory();
      if (here.compare(0, 2, "A:") == 0) {
        Check(here.size() + 1 <= 64, "a start directory's DOS form past 64 bytes: " + here);
      } else {
        Check(here == "C:\\", "a start directory too deep for A: is not the root of C: " + here);
      }
      std::string hostPath;
      Check(HostPathOfDos(here, hostPath) && realpath(deep.c_str(), real) && hostPath == real,
            "the start directory's DOS form leads elsewhere: " + here);
      Check(ReadDos("F") == "deep", "a file of the start directory does not open");
    }
  }
  RemoveTree(g_tree);
  g_tree.clear();
  StartDosIn(FuzzHostPath(""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    if (!EnterFuzzDirectory("dosnames")) Fail("cannot make a directory");
    ready = true;
  }
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    RunPaths(data[0], input);
  } else {
    RunNames(input);
  }
  return 0;
}
