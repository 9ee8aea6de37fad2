#include "platform/dos/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/base/runtime.h"
#include "platform/dos/datadir.h"
#include "platform/dos/dosnames.h"
#include "platform/dos/links.h"
#include "platform/dos/scratch.h"
#include "text/charset.h"

namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveA = 0;
constexpr int kDriveC = 2;
constexpr int kDriveD = 3;
constexpr int kFirstSubstitutedDrive = 4;  // E:
// The longest directory the program keeps, with its closing "\".
constexpr size_t kDosDirectoryLimit = 64;
constexpr int kFirstHandle = 5;  // 0-4 are the standard handles on MS-DOS
constexpr size_t kMaxHandles = 250;
// Directories whose name mapping is kept; past that, the one unused longest
// is dropped.
constexpr size_t kCachedDirectories = 256;

struct Drive {
  bool ready = false;
  // Given to a directory whose DOS path does not fit (DosSubstituteDrive).
  bool substituted = false;
  std::string root;  // host directory, without a closing "/" (except "/")
  // The current directory below the root: host names and DOS names.
  std::vector<std::string> currentHost;
  std::vector<std::string> currentDos;
};

struct DirEntry {
  std::string host;
  std::string dos;
};

// The DOS names of one host directory, valid while the directory's identity
// and change times stay the same.
struct DirMap {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified = {};
  struct timespec changed = {};
  off_t size = 0;
  // Built so soon after a change that a further change could leave the time
  // stamps as they were: not trusted, built again at the next use.
  bool racy = false;
  // This program changed the directory: built again, whatever the time
  // stamps say.
  bool stale = false;
  uint64_t lastUse = 0;
  std::vector<DirEntry> entries;  // sorted by DOS name
  std::unordered_map<std::string, size_t> byDos;
  std::unordered_map<std::string, size_t> byHost;
};

struct OpenFile {
  int fd = -1;
  bool writable = false;
};

struct FileSystem {
  std::array<Drive, kDriveCount> drives;
  int currentDrive = kDriveA;
  std::unordered_map<std::string, DirMap> cache;
  std::vector<OpenFile> handles;
  int64_t writeLimit = -1;
  int failOpens = 0;
  int failError = 0;
  uint64_t generation = 0;
  uint64_t uses = 0;
  void (*beforeOpen)(const std::string&) = nullptr;
};

FileSystem& Fs() {
  static FileSystem fs;
  return fs;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path ends in a separator of its own, not in a two-byte character whose
// second byte is 5Ch ("ソ", "表").
bool EndsInSeparator(std::string_view path) {
  bool last = false;
  for (size_t i = 0; i < path.size(); ++i) {
    last = IsSeparator(path[i]);
    if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      last = false;
    }
  }
  return last;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  std::string path = root;
  for (size_t i = 0; i < count; ++i) {
    if (path.empty() || path.back() != '/') path += '/';
    path += parts[i];
  }
  return path;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
  return JoinHost(root, parts, parts.size());
}

std::vector<std::string> SplitHost(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

bool RealPath(const std::string& path, std::string& real) {
  char* p = realpath(path.c_str(), nullptr);
  if (!p) return false;
  real = p;
  std::free(p);
  return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanos(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// True when a directory changed so recently that another change within the
// file system's time-stamp granularity would not show. File systems with
// sub-second stamps step them at the kernel's tick (a few milliseconds);
// the others in whole seconds or two.
bool ChangedRecently(const struct stat& st) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  bool fine = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
  int64_t window = fine ? int64_t{50} * 1000000 : int64_t{2} * 1000000000;
  int64_t last = std::max(Nanos(st.st_mtim), Nanos(st.st_ctim));
  return Nanos(now) - last < window;
}

// Regular files and directories take part in the DOS names of a directory;
// devices, sockets, FIFOs and broken links do not.
bool IsListedType(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

// Lists a directory and names its entries. The names it had before are kept
// for the entries still there, so that a name stays with its entry while
// others come and go.
void BuildDirMap(const std::string& dir, DirMap& map, bool keepNames) {
  std::unordered_map<std::string, std::string> kept;
  if (keepNames) {
    kept.reserve(map.entries.size());
    for (DirEntry& e : map.entries) kept.emplace(std::move(e.host), std::move(e.dos));
  }
  map.entries.clear();
  map.byDos.clear();
  map.byHost.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  int dfd = dirfd(d);
  std::vector<std::string> hostNames;
  while (struct dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    // The files that conversions write into have no DOS name.
    if (name == "." || name == ".." || IsScratchHostName(e->d_name)) continue;
    bool listed = e->d_type == DT_REG || e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      listed = fstatat(dfd, e->d_name, &st, 0) == 0 && IsListedType(st);
    }
    if (listed) hostNames.emplace_back(name);
  }
  closedir(d);
  std::vector<std::string> dosNames = AssignDosNames(hostNames, kept);
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (!dosNames[i].empty()) map.entries.push_back({std::move(hostNames[i]), std::move(dosNames[i])});
  }
  std::sort(map.entries.begin(), map.entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.dos < b.dos; });
  map.byDos.reserve(map.entries.size());
  map.byHost.reserve(map.entries.size());
  for (size_t i = 0; i < map.entries.size(); ++i) {
    map.byDos.emplace(map.entries[i].dos, i);
    map.byHost.emplace(map.entries[i].host, i);
  }
}

// The name mapping of a host directory, or nullptr when it is not one.
const DirMap* GetDirMap(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  FileSystem& fs = Fs();
  auto it = fs.cache.find(dir);
  bool sameDirectory = false;
  if (it != fs.cache.end()) {
    DirMap& m = it->second;
    m.lastUse = ++fs.uses;
    sameDirectory = m.device == st.st_dev && m.inode == st.st_ino;
    if (sameDirectory && !m.racy && !m.stale && SameTime(m.modified, st.st_mtim) && SameTime(m.changed, st.st_ctim) &&
        m.size == st.st_size) {
      return &m;
    }
  } else {
    if (fs.cache.size() >= kCachedDirectories) {
      auto oldest = fs.cache.begin();
      for (auto i = fs.cache.begin(); i != fs.cache.end(); ++i) {
        if (i->second.lastUse < oldest->second.lastUse) oldest = i;
      }
      fs.cache.erase(oldest);
    }
    it = fs.cache.emplace(dir, DirMap()).first;
    it->second.lastUse = ++fs.uses;
  }
  DirMap& m = it->second;
  m.device = st.st_dev;
  m.inode = st.st_ino;
  m.modified = st.st_mtim;
  m.changed = st.st_ctim;
  m.size = st.st_size;
  m.racy = ChangedRecently(st);
  m.stale = false;
  BuildDirMap(dir, m, sameDirectory);
  return &m;
}

// This program changed the directory: its mapping is built again, whatever
// the time stamps say.
void ForgetDirMap(const std::string& dir) {
  auto it = Fs().cache.find(dir);
  if (it != Fs().cache.end()) it->second.stale = true;
}

// The host entry of a DOS name in a host directory: by its DOS name (letters
// in any case), or else by the name as written.
bool FindEntry(const std::string& dir, std::string_view dosName, std::string& hostName) {
  if (const DirMap* map = GetDirMap(dir)) {
    auto it = map->byDos.find(UpperDosName(dosName));
    if (it != map->byDos.end()) {
      hostName = map->entries[it->second].host;
      return true;
    }
  }
  std::string asWritten;
  if (!HostNameOfSjis(dosName, asWritten)) return false;
  struct stat st;
  if (lstat(JoinHost(dir, {asWritten}).c_str(), &st) != 0) return false;
  hostName = std::move(asWritten);
  return true;
}

// The DOS names of the host directories below a root, or false when one of
// them has none.
bool DosPartsOf(const std::string& root, const std::vector<std::string>& hostParts, size_t first,
                std::vector<std::string>& dosParts) {
  for (size_t i = first; i < hostParts.size(); ++i) {
    const DirMap* map = GetDirMap(JoinHost(root, hostParts, i));
    if (!map) return false;
    auto it = map->byHost.find(hostParts[i]);
    if (it == map->byHost.end()) return false;
    dosParts.push_back(map->entries[it->second].dos);
  }
  return true;
}

size_t DosPathLength(const std::vector<std::string>& dosParts) {
  size_t n = 3;  // "A:\"
  for (size_t i = 0; i < dosParts.size(); ++i) n += dosParts[i].size() + (i > 0 ? 1 : 0);
  return n;
}

std::string DosPathString(int drive, const std::vector<std::string>& dosParts) {
  std::string s;
  s += static_cast<char>('A' + drive);
  s += ":\\";
  for (size_t i = 0; i < dosParts.size(); ++i) {
    if (i > 0) s += '\\';
    s += dosParts[i];
  }
  return s;
}

bool FitsAsDirectory(const std::vector<std::string>& dosParts) {
  return DosPathLength(dosParts) + (dosParts.empty() ? 0 : 1) <= kDosDirectoryLimit;
}

struct DosPathParts {
  int drive = 0;
  bool absolute = false;
  std::vector<std::string> parts;
};

// Drive, "\" or "/" separators (a byte 5Ch behind a lead byte belongs to its
// character), parts. False for an empty part between two separators; a
// closing separator is dropped, and so is the closing dot of a part.
bool ParseDosPath(std::string_view path, DosPathParts& out) {
  out = DosPathParts();
  out.drive = Fs().currentDrive;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') {
    auto c = static_cast<unsigned char>(path[0]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return false;
    out.drive = c - 'A';
    i = 2;
  }
  if (i < path.size() && IsSeparator(path[i])) {
    out.absolute = true;
    ++i;
  }
  std::string part;
  auto take = [&] {
    // "NAME." is NAME, as MS-DOS reads it.
    if (part.back() == '.' && part.find_first_not_of('.') != std::string::npos) part.pop_back();
    out.parts.push_back(std::move(part));
    part.clear();
  };
  for (; i < path.size(); ++i) {
    auto b = static_cast<unsigned char>(path[i]);
    if (IsSeparator(path[i])) {
      if (part.empty()) return false;
      take();
      continue;
    }
    part += path[i];
    if (IsLeadByte(b) && i + 1 < path.size()) part += path[++i];
  }
  if (!part.empty()) take();
  return true;
}

bool SameDosName(const std::string& a, const std::string& b) { return UpperDosName(a) == UpperDosName(b); }

// True when a DOS name reaches a host entry only as the entry's alias: the
// entry's own name, with its ASCII letters in any case, is another.
bool IsAliasOf(std::string_view dosName, const std::string& hostName) {
  std::string sjis;
  if (!SjisOfHostName(hostName, sjis)) return true;
  return UpperDosName(sjis) != UpperDosName(dosName);
}

// The host parts below the drive root of the first count parts of a DOS
// path. Parts that exist are found by their DOS names; with mustExist false
// the others are taken as written. Returns 0, or 3 when a part is missing or
// cannot be a host name, or ".." would leave the drive.
int ResolveParts(const DosPathParts& path, size_t count, bool mustExist, std::vector<std::string>& hostParts) {
  const Drive& drive = Fs().drives[path.drive];
  size_t i = 0;
  if (path.absolute) {
    hostParts.clear();
    // The current directory keeps its DOS name for the whole run, even when
    // the aliases of its parents change meanwhile.
    const auto& cur = drive.currentDos;
    if (!cur.empty() && count >= cur.size() && std::equal(cur.begin(), cur.end(), path.parts.begin(), SameDosName)) {
      hostParts = drive.currentHost;
      i = cur.size();
    }
  } else {
    hostParts = drive.currentHost;
  }
  for (; i < count; ++i) {
    const std::string& part = path.parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (hostParts.empty()) return kErrPathNotFound;
      hostParts.pop_back();
      continue;
    }
    std::string host;
    if (!FindEntry(JoinHost(drive.root, hostParts), part, host)) {
      if (mustExist || !HostNameOfSjis(part, host)) return kErrPathNotFound;
    }
    hostParts.push_back(std::move(host));
  }
  return 0;
}

enum class EntryKind { Missing, File, Directory, System };

struct Target {
  std::string dir;      // host directory
  std::string name;     // host name (as written when missing; empty when it cannot be one)
  std::string dosName;  // the last part as given
  EntryKind kind = EntryKind::Missing;
  struct stat st = {};
  int drive = 0;
  std::vector<std::string> dirParts;  // host parts of dir below the drive root
  // The name given is the entry's alias, not its own name: the entry may be
  // read and chosen by it, never emptied, replaced or deleted.
  bool viaAlias = false;
};

std::string HostOf(const Target& t) { return JoinHost(t.dir, {t.name}); }

EntryKind KindOf(const std::string& path, struct stat& st) {
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    return EntryKind::System;
  }
  struct stat lst;
  return lstat(path.c_str(), &lst) == 0 ? EntryKind::System : EntryKind::Missing;
}

// Finds the directory and the entry that a DOS file path names.
int ResolveTarget(std::string_view path, Target& t) {
  t = Target();
  if (path.empty()) return kErrFileNotFound;
  DosPathParts parsed;
  if (!ParseDosPath(path, parsed)) return kErrPathNotFound;
  const Drive& drive = Fs().drives[parsed.drive];
  if (!drive.ready) return kErrDriveNotReady;
  t.drive = parsed.drive;
  if (parsed.parts.empty() || EndsInSeparator(path)) {
    // The drive's root or a directory named with a closing separator.
    if (int err = ResolveParts(parsed, parsed.parts.size(), true, t.dirParts)) return err;
    t.dir = JoinHost(drive.root, t.dirParts);
    t.kind = KindOf(t.dir, t.st) == EntryKind::Directory ? EntryKind::Directory : EntryKind::Missing;
    return t.kind == EntryKind::Directory ? 0 : kErrPathNotFound;
  }
  if (int err = ResolveParts(parsed, parsed.parts.size() - 1, true, t.dirParts)) return err;
  t.dir = JoinHost(drive.root, t.dirParts);
  struct stat dst;
  if (KindOf(t.dir, dst) != EntryKind::Directory) return kErrPathNotFound;
  t.dosName = parsed.parts.back();
  if (t.dosName == "." || t.dosName == "..") {
    t.kind = EntryKind::Directory;
    return 0;
  }
  if (!FindEntry(t.dir, t.dosName, t.name)) {
    if (!IsCreatableName(t.dosName) || !HostNameOfSjis(t.dosName, t.name)) t.name.clear();
    return 0;
  }
  t.kind = KindOf(HostOf(t), t.st);
  t.viaAlias = IsAliasOf(t.dosName, t.name);
  return 0;
}

int ErrorOfOpen(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    default: return kErrAccessDenied;
  }
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The host refused to open a file for writing that it may still let this
// user read.
bool IsWriteRefused(int e) { return e == EACCES || e == EPERM || e == EROFS || e == ETXTBSY; }

int AddHandle(int fd, bool writable) {
  auto& handles = Fs().handles;
  for (size_t i = 0; i < handles.size(); ++i) {
    if (handles[i].fd < 0) {
      handles[i] = {fd, writable};
      return kFirstHandle + static_cast<int>(i);
    }
  }
  handles.push_back({fd, writable});
  return kFirstHandle + static_cast<int>(handles.size() - 1);
}

size_t OpenHandleCount() {
  size_t n = 0;
  for (const OpenFile& f : Fs().handles) n += f.fd >= 0 ? 1 : 0;
  return n;
}

OpenFile* FindHandle(int handle) {
  auto& handles = Fs().handles;
  if (handle < kFirstHandle) return nullptr;
  auto i = static_cast<size_t>(handle - kFirstHandle);
  if (i >= handles.size() || handles[i].fd < 0) return nullptr;
  return &handles[i];
}

// Opens a host file without ever blocking (a FIFO put in its place between
// the check and the open is refused) and keeps it only when it is a regular
// file.
int OpenHostFile(const std::string& path, int flags, mode_t mode, int& fd) {
  fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return ErrorOfOpen(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    fd = -1;
    return kErrAccessDenied;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return 0;
}

void SetUpCurrentDirectory() {
  FileSystem& fs = Fs();
  char buf[PATH_MAX];
  std::string cwd = getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
  std::string real;
  if (!RealPath(cwd, real)) real = cwd;
  std::vector<std::string> hostParts = SplitHost(real);
  std::vector<std::string> dosParts;
  Drive& a = fs.drives[kDriveA];
  if (DosPartsOf("/", hostParts, 0, dosParts) && FitsAsDirectory(dosParts)) {
    a.currentHost = std::move(hostParts);
    a.currentDos = std::move(dosParts);
    fs.currentDrive = kDriveA;
    return;
  }
  Drive& c = fs.drives[kDriveC];
  c.ready = true;
  // A drive of its own, as those of DosSubstituteDrive.
  c.substituted = true;
  c.root = real;
  fs.currentDrive = kDriveC;
}

void SetUpDataDrive() {
  const std::string& data = DataDirectory();
  std::string real;
  if (data.empty() || !RealPath(data, real)) return;
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::vector<std::string> dosParts;
  if (DosPartsOf("/", SplitHost(real), 0, dosParts) && FitsAsDirectory(dosParts)) return;
  Drive& d = Fs().drives[kDriveD];
  d.ready = true;
  d.root = real;
}

// The attribute byte of a host entry of this name and mode.
uint8_t DosAttributeOf(std::string_view hostName, unsigned mode) {
  uint8_t hidden = !hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != ".." ? kAttrHidden : 0;
  if (S_ISDIR(mode)) return kAttrDirectory | hidden;
  if (S_ISREG(mode)) return static_cast<uint8_t>(kAttrArchive | hidden | ((mode & S_IWUSR) ? 0 : kAttrReadOnly));
  return kAttrSystem;
}

// True when parts begins with prefix.
bool StartsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
  return parts.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), parts.begin());
}

// The host directory of a DOS directory ("" is the current one).
int ResolveHostDir(std::string_view dosDir, std::string& dir) {
  FileSystem& fs = Fs();
  if (dosDir.empty()) {
    dir = JoinHost(fs.drives[fs.currentDrive].root, fs.drives[fs.currentDrive].currentHost);
    return 0;
  }
  Target t;
  std::string withSeparator(dosDir);
  if (!IsSeparator(withSeparator.back())) withSeparator += '\\';
  if (int err = ResolveTarget(withSeparator, t)) return err;
  dir = t.dir;
  return 0;
}

bool HostDirOfDos(std::string_view dosDir, std::string& dir) { return ResolveHostDir(dosDir, dir) == 0; }

}  // namespace

void InitDosFileSystem() {
  FileSystem& fs = Fs();
  // The names given so far stay: a path the program was shown keeps naming
  // the same entry.
  for (auto& [dir, map] : fs.cache) map.stale = true;
  for (Drive& d : fs.drives) d = Drive();
  fs.drives[kDriveA].ready = true;
  fs.drives[kDriveA].root.assign(1, '/');
  SetUpCurrentDirectory();
  SetUpDataDrive();
  ++fs.generation;
}

uint64_t DosFileSystemGeneration() { return Fs().generation; }

std::string DosCurrentDirectory() {
  const FileSystem& fs = Fs();
  return DosPathString(fs.currentDrive, fs.drives[fs.currentDrive].currentDos);
}

int DosOpen(std::string_view path, DosOpenMode mode, int& handle) {
  handle = -1;
  FileSystem& fs = Fs();
  if (fs.failOpens > 0) {
    --fs.failOpens;
    return fs.failError;
  }
  Target t;
  if (int err = ResolveTarget(path, t)) return err;
  if (HasWildcards(t.dosName)) return mode == DosOpenMode::Create ? kErrPathNotFound : kErrFileNotFound;
  if (OpenHandleCount() >= kMaxHandles) return kErrTooManyOpenFiles;
  int fd = -1;
  switch (t.kind) {
    case EntryKind::Directory:
    case EntryKind::System: return kErrAccessDenied;
    case EntryKind::Missing: {
      if (mode != DosOpenMode::Create) return kErrFileNotFound;
      if (t.name.empty()) return kErrPathNotFound;
      std::string host = HostOf(t);
      if (fs.beforeOpen) fs.beforeOpen(host);
      int err = OpenHostFile(host, O_RDWR | O_CREAT | O_EXCL, 0666, fd);
      ForgetDirMap(t.dir);
      if (err) return err;
      break;
    }
    case EntryKind::File: {
      if (mode != DosOpenMode::Read && IsReadOnly(t.st)) return kErrAccessDenied;
      // Creating a name that is another file's alias would empty that file.
      if (mode == DosOpenMode::Create && t.viaAlias) return kErrAccessDenied;
      std::string host = HostOf(t);
      if (IsForeignLinkInSharedDir(host)) return kErrAccessDenied;
      // What was no link when it was looked at is opened only if it still
      // is none: a link put in its place meanwhile is not followed.
      struct stat entry;
      int follow = lstat(host.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) ? 0 : O_NOFOLLOW;
      if (fs.beforeOpen) fs.beforeOpen(host);
      errno = 0;
      int err = OpenHostFile(host, (mode == DosOpenMode::Read ? O_RDONLY : O_RDWR) | follow, 0, fd);
      if (err == kErrAccessDenied && mode == DosOpenMode::ReadWrite && IsWriteRefused(errno)) {
        // Not read-only by its attribute, but this user may only read it
        // (another user's file, a read-only mount): it opens all the same,
        // and a write through the handle is refused.
        err = OpenHostFile(host, O_RDONLY | follow, 0, fd);
        if (err) return err;
        handle = AddHandle(fd, false);
        return 0;
      }
      if (err) return err;
      if (mode == DosOpenMode::Create && ftruncate(fd, 0) != 0) {
        close(fd);
        return kErrAccessDenied;
      }
      break;
    }
  }
  handle = AddHandle(fd, mode != DosOpenMode::Read);
  return 0;
}

int DosRead(int handle, void* buffer, size_t count, size_t& got) {
  got = 0;
  OpenFile* f = FindHandle(handle);
  if (!f) return kErrInvalidHandle;
  for (;;) {
    ssize_t n = read(f->fd, buffer, count);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return kErrDiskRead;
  }
}

int DosReadAt(int handle, uint64_t offset, void* buffer, size_t count, size_t& got) {
  got = 0;
  OpenFile* f = FindHandle(handle);
  if (!f) return kErrInvalidHandle;
  for (;;) {
    ssize_t n = pread(f->fd, buffer, count, static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return kErrDiskRead;
  }
}

int DosHostDescriptor(int handle) {
  OpenFile* f = FindHandle(handle);
  return f ? f->fd : -1;
}

int DosWrite(int handle, const void* buffer, size_t count) {
  OpenFile* f = FindHandle(handle);
  if (!f) return kErrInvalidHandle;
  if (!f->writable) return kErrAccessDenied;
  FileSystem& fs = Fs();
  size_t allowed = count;
  if (fs.writeLimit >= 0 && static_cast<uint64_t>(fs.writeLimit) < count) {
    allowed = static_cast<size_t>(fs.writeLimit);
  }
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < allowed) {
    ssize_t n = write(f->fd, p + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kErrDiskWrite;  // ENOSPC, EFBIG, EDQUOT, EIO
    done += static_cast<size_t>(n);
  }
  if (fs.writeLimit >= 0) fs.writeLimit -= static_cast<int64_t>(done);
  return allowed < count ? kErrDiskWrite : 0;
}

int DosClose(int handle) {
  OpenFile* f = FindHandle(handle);
  if (!f) return kErrInvalidHandle;
  int fd = f->fd;
  f->fd = -1;
  // Delayed write errors of some file systems come back here.
  if (close(fd) != 0 && errno != EINTR) return kErrDiskWrite;
  return 0;
}

int DosFileSize(int handle, uint64_t& size) {
  size = 0;
  OpenFile* f = FindHandle(handle);
  if (!f) return kErrInvalidHandle;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return kErrDiskRead;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int DosDelete(std::string_view path) {
  Target t;
  if (int err = ResolveTarget(path, t)) return err;
  if (HasWildcards(t.dosName)) return kErrFileNotFound;
  switch (t.kind) {
    case EntryKind::Missing: return kErrFileNotFound;
    case EntryKind::Directory:
    case EntryKind::System: return kErrAccessDenied;
    case EntryKind::File: break;
  }
  if (IsReadOnly(t.st) || t.viaAlias) return kErrAccessDenied;
  int rc = unlink(HostOf(t).c_str());
  int e = errno;
  ForgetDirMap(t.dir);
  return rc == 0 ? 0 : ErrorOfOpen(e);
}

int DosRename(std::string_view from, std::string_view to) {
  Target source;
  if (int err = ResolveTarget(from, source)) return err;
  if (HasWildcards(source.dosName)) return kErrFileNotFound;
  switch (source.kind) {
    case EntryKind::Missing: return kErrFileNotFound;
    case EntryKind::Directory:
    case EntryKind::System: return kErrAccessDenied;
    case EntryKind::File: break;
  }
  // A file named by its alias keeps its own name.
  if (source.viaAlias) return kErrAccessDenied;
  Target target;
  if (int err = ResolveTarget(to, target)) return err;
  if (target.drive != source.drive) return kErrNotSameDevice;
  if (target.kind != EntryKind::Missing) return kErrAccessDenied;
  if (target.name.empty() || HasWildcards(target.dosName)) return kErrPathNotFound;
  std::string src = HostOf(source);
  std::string dst = HostOf(target);
  int rc = renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  int e = rc == 0 ? 0 : errno;
  if (rc != 0 && (e == EINVAL || e == ENOSYS)) {
    // A file system without the no-replace rename: the check above stands.
    struct stat st;
    if (lstat(dst.c_str(), &st) == 0) {
      e = EEXIST;
    } else {
      rc = rename(src.c_str(), dst.c_str());
      e = rc == 0 ? 0 : errno;
    }
  }
  ForgetDirMap(source.dir);
  ForgetDirMap(target.dir);
  if (rc == 0) return 0;
  if (e == EXDEV) return kErrNotSameDevice;
  if (e == ENOENT) return kErrFileNotFound;
  return kErrAccessDenied;
}

int DosCreateScratch(std::string_view dosDir, DosScratch& scratch) {
  DosDiscardScratch(scratch);
  FileSystem& fs = Fs();
  if (fs.failOpens > 0) {
    --fs.failOpens;
    return fs.failError;
  }
  if (OpenHandleCount() >= kMaxHandles) return kErrTooManyOpenFiles;
  std::string dir;
  if (dosDir.empty()) {
    dir = JoinHost(fs.drives[fs.currentDrive].root, fs.drives[fs.currentDrive].currentHost);
  } else {
    Target t;
    std::string withSeparator(dosDir);
    if (!IsSeparator(withSeparator.back())) withSeparator += '\\';
    if (int err = ResolveTarget(withSeparator, t)) return err;
    dir = t.dir;
  }
  ScratchHostFile file;
  int e = CreateScratchHostFile(dir, file);
  if (e != 0) return e == ENOENT || e == ENOTDIR ? kErrPathNotFound : ErrorOfOpen(e);
  int fd = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    DiscardScratchHostFile(file);
    return kErrTooManyOpenFiles;
  }
  scratch.handle = AddHandle(fd, true);
  scratch.hostDir = dir;
  scratch.hostPath = file.path;
  scratch.lock = file.fd;
  return 0;
}

// Puts the scratch file in place of a resolved target.
static int ReplaceTargetWithScratch(DosScratch& scratch, const Target& target) {
  if (scratch.lock < 0) return kErrInvalidHandle;
  if (target.kind == EntryKind::Directory || target.kind == EntryKind::System) return kErrAccessDenied;
  if (target.name.empty() || HasWildcards(target.dosName)) return kErrPathNotFound;
  std::string dst = HostOf(target);
  // What stands in the target's place itself: a link there is replaced, and
  // says nothing about the permissions (its target may be anyone's file).
  struct stat inPlace;
  bool exists = lstat(dst.c_str(), &inPlace) == 0;
  bool link = exists && S_ISLNK(inPlace.st_mode);
  if (target.kind == EntryKind::File) {
    // What the program may not write, it does not replace either.
    if (IsReadOnly(target.st)) return kErrAccessDenied;
    if (!link && faccessat(AT_FDCWD, dst.c_str(), W_OK, AT_EACCESS) != 0) return kErrAccessDenied;
  }
  bool replacesFile = exists && S_ISREG(inPlace.st_mode);
  mode_t replacedMode = inPlace.st_mode;
  mode_t mode = ConvertedFileMode(scratch.documentMode, CurrentUmask(), replacesFile ? &replacedMode : nullptr);
  if (SetScratchHostMode(ScratchHostFile{scratch.hostPath, scratch.lock}, mode) != 0) return kErrAccessDenied;
  int rc = rename(scratch.hostPath.c_str(), dst.c_str());
  int e = rc == 0 ? 0 : errno;
  ForgetDirMap(target.dir);
  ForgetDirMap(scratch.hostDir);
  if (rc != 0) return e == ENOSPC || e == EDQUOT || e == EIO ? kErrDiskWrite : kErrAccessDenied;
  ScratchHostFile file{scratch.hostPath, scratch.lock};
  ReleaseScratchHostFile(file);
  scratch = DosScratch();
  return 0;
}

int DosScratchFollowsFile(DosScratch& scratch, int handle) {
  OpenFile* f = FindHandle(handle);
  if (!f) return kErrInvalidHandle;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return kErrDiskRead;
  scratch.documentMode = st.st_mode & 0777;
  return 0;
}

bool DosIsForeignLink(std::string_view path) {
  Target t;
  if (ResolveTarget(path, t) != 0 || t.name.empty()) return false;
  return IsForeignLinkInSharedDir(HostOf(t));
}

int DosReplaceWithScratch(DosScratch& scratch, std::string_view dosTarget) {
  if (scratch.lock < 0) return kErrInvalidHandle;
  Target target;
  if (int err = ResolveTarget(dosTarget, target)) return err;
  // Another file's alias names that file, not the result.
  if (target.kind == EntryKind::File && target.viaAlias) return kErrAccessDenied;
  return ReplaceTargetWithScratch(scratch, target);
}

int DosReplaceHostFileWithScratch(DosScratch& scratch, std::string_view hostName) {
  if (scratch.lock < 0) return kErrInvalidHandle;
  if (hostName.empty() || hostName == "." || hostName == ".." || hostName.find('/') != std::string_view::npos ||
      hostName.find('\0') != std::string_view::npos) {
    return kErrPathNotFound;
  }
  Target target;
  target.dir = scratch.hostDir;
  target.name = std::string(hostName);
  target.kind = KindOf(HostOf(target), target.st);
  return ReplaceTargetWithScratch(scratch, target);
}

void DosDiscardScratch(DosScratch& scratch) {
  if (scratch.lock >= 0) {
    ScratchHostFile file{scratch.hostPath, scratch.lock};
    DiscardScratchHostFile(file);
    ForgetDirMap(scratch.hostDir);
  }
  scratch = DosScratch();
}

bool DosSameFile(std::string_view a, std::string_view b) {
  Target ta;
  Target tb;
  if (ResolveTarget(a, ta) != 0 || ResolveTarget(b, tb) != 0) return false;
  if (ta.kind != EntryKind::File || tb.kind != EntryKind::File) return false;
  return ta.st.st_dev == tb.st.st_dev && ta.st.st_ino == tb.st.st_ino;
}

bool DosHostNameOf(std::string_view dosPath, std::string& hostName) {
  Target t;
  if (ResolveTarget(dosPath, t) != 0 || t.name.empty() || HasWildcards(t.dosName)) return false;
  if (t.kind != EntryKind::File && t.kind != EntryKind::Directory) return false;
  hostName = t.name;
  return true;
}

bool DosNameOfHostEntry(std::string_view dosDir, std::string_view hostName, std::string& dosName) {
  std::string dir;
  if (!HostDirOfDos(dosDir, dir)) return false;
  const DirMap* map = GetDirMap(dir);
  if (!map) return false;
  auto it = map->byHost.find(std::string(hostName));
  if (it == map->byHost.end()) return false;
  dosName = map->entries[it->second].dos;
  return true;
}

int DosFindFirst(std::string_view pattern, uint8_t attributeMask, DosSearch& search) {
  search = DosSearch();
  DosPathParts parsed;
  if (!ParseDosPath(pattern, parsed)) return kErrPathNotFound;
  const Drive& drive = Fs().drives[parsed.drive];
  if (!drive.ready) return kErrDriveNotReady;
  // The last part is the name pattern; a pattern that ends in a separator
  // has an empty one, which matches nothing.
  std::string name;
  size_t dirCount = parsed.parts.size();
  if (dirCount > 0 && !EndsInSeparator(pattern)) {
    name = parsed.parts.back();
    --dirCount;
  }
  for (size_t i = 0; i < dirCount; ++i) {
    if (HasWildcards(parsed.parts[i])) return kErrPathNotFound;
  }
  std::vector<std::string> hostParts;
  if (int err = ResolveParts(parsed, dirCount, true, hostParts)) return err;
  std::string dir = JoinHost(drive.root, hostParts);
  const DirMap* map = GetDirMap(dir);
  if (!map) return kErrPathNotFound;

  auto wanted = [&](uint8_t attribute) {
    constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
    return (attribute & kSpecial & ~attributeMask) == 0;
  };
  if (!hostParts.empty() && wanted(kAttrDirectory)) {
    for (const char* dots : {".", ".."}) {
      if (MatchDosPattern(name, dots)) search.entries.push_back({dots, kAttrDirectory, 0, dots});
    }
  }
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return kErrPathNotFound;
  for (const DirEntry& e : map->entries) {
    if (!MatchDosPattern(name, e.dos)) continue;
    struct stat st;
    if (fstatat(dfd, e.host.c_str(), &st, 0) != 0) continue;  // gone, or a link gone broken
    uint8_t attribute = DosAttributeOf(e.host, st.st_mode);
    if ((attribute & kAttrSystem) || !wanted(attribute)) continue;
    search.entries.push_back({e.dos, attribute, S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0, e.host});
  }
  close(dfd);
  return DosFindNext(search);
}

int DosFindNext(DosSearch& search) {
  if (search.next >= search.entries.size()) return kErrNoMoreFiles;
  search.found = search.entries[search.next++];
  return 0;
}

bool HostPathOfDos(std::string_view dosPath, std::string& hostPath) {
  DosPathParts parsed;
  if (!ParseDosPath(dosPath, parsed)) return false;
  const Drive& drive = Fs().drives[parsed.drive];
  if (!drive.ready) return false;
  std::vector<std::string> hostParts;
  if (ResolveParts(parsed, parsed.parts.size(), false, hostParts) != 0) return false;
  hostPath = JoinHost(drive.root, hostParts);
  return true;
}

bool DosPathOfHost(std::string_view hostPath, std::string& dosPath) {
  std::string real;
  if (!RealPath(std::string(hostPath), real)) return false;
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !IsListedType(st)) return false;
  std::vector<std::string> parts = SplitHost(real);
  const FileSystem& fs = Fs();
  int best = -1;
  size_t bestDepth = 0;
  for (int i = 0; i < kDriveCount; ++i) {
    const Drive& d = fs.drives[i];
    if (!d.ready) continue;
    std::vector<std::string> rootParts = SplitHost(d.root);
    if (StartsWith(parts, rootParts) && (best < 0 || rootParts.size() > bestDepth)) {
      best = i;
      bestDepth = rootParts.size();
    }
  }
  if (best < 0) return false;
  const Drive& drive = fs.drives[best];
  std::vector<std::string> below(parts.begin() + static_cast<std::ptrdiff_t>(bestDepth), parts.end());
  std::vector<std::string> dosParts;
  size_t first = 0;
  if (!drive.currentHost.empty() && StartsWith(below, drive.currentHost)) {
    dosParts = drive.currentDos;
    first = drive.currentHost.size();
  }
  if (!DosPartsOf(drive.root, below, first, dosParts)) return false;
  dosPath = DosPathString(best, dosParts);
  return true;
}

bool DosSubstituteDrive(std::string_view hostDir, std::string& dosRoot) {
  std::string real;
  struct stat st;
  if (!RealPath(std::string(hostDir), real) || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  FileSystem& fs = Fs();
  int found = -1;
  int free = -1;
  for (int i = kFirstSubstitutedDrive; i < kDriveCount && found < 0; ++i) {
    const Drive& d = fs.drives[i];
    if (d.ready && d.substituted && d.root == real) found = i;
    if (!d.ready && free < 0) free = i;
  }
  if (found < 0) {
    if (free < 0) return false;
    found = free;
    Drive& d = fs.drives[found];
    d = Drive();
    d.ready = true;
    d.substituted = true;
    d.root = real;
  }
  dosRoot = DosPathString(found, {});
  return true;
}

bool DosDirectoryOfHost(std::string_view hostDir, std::string& dosDir) {
  struct stat st;
  if (stat(std::string(hostDir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::string dos;
  if (DosPathOfHost(hostDir, dos)) {
    if (dos.back() != '\\') dos += '\\';
    if (dos.size() <= kDosDirectoryLimit) {
      dosDir = dos;
      return true;
    }
  }
  return DosSubstituteDrive(hostDir, dosDir);
}

// The drive whose root a DOS path names when that drive was given to a
// directory of its own; nullptr otherwise.
static const Drive* SubstitutedRootOf(std::string_view dosDir) {
  DosPathParts parsed;
  if (!ParseDosPath(dosDir, parsed) || !parsed.parts.empty() || !parsed.absolute) return nullptr;
  const Drive& d = Fs().drives[parsed.drive];
  return d.ready && d.substituted && d.root != "/" ? &d : nullptr;
}

bool DosIsRootOfItsOwn(std::string_view dosDir) { return SubstitutedRootOf(dosDir) != nullptr; }

bool DosParentOfDriveRoot(std::string_view dosDir, std::string& dosParent) {
  const Drive* drive = SubstitutedRootOf(dosDir);
  if (!drive) return false;
  const Drive& d = *drive;
  size_t slash = d.root.rfind('/');
  std::string parent = slash == 0 ? std::string("/") : d.root.substr(0, slash);
  return DosDirectoryOfHost(parent, dosParent);
}

void SetDosWriteLimit(int64_t bytes) { Fs().writeLimit = bytes; }

void FailNextDosOpens(int count, int error) {
  Fs().failOpens = count;
  Fs().failError = error;
}

void SetDosBeforeOpenHook(void (*hook)(const std::string& hostPath)) { Fs().beforeOpen = hook; }
