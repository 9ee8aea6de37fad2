// MS-DOS files on the host file system.
//
// Drive A: is the host's root directory: the host directory /home/kei/docs
// is A:\HOME\KEI\DOCS. When the DOS form of the start directory does not fit
// in 64 bytes (with its closing "\"), the start directory gets drive C: of
// its own and the program starts in C:\. In the same way the program's data
// directory (datadir.h) gets drive D: when its DOS form does not fit, so
// that the bundled dictionary is always found. Other drives are not ready.
//
// Names are 8.3 and upper case. A host name that is a valid 8.3 name after
// ASCII upper-casing (and, for Japanese names, after UTF-8 to Shift-JIS) is
// shown as that; any other name gets a VFAT-style alias (REPORT~1.TXT),
// assigned in byte order of the host names so that it is the same in every
// listing, and no two entries of a directory share a DOS name (dosnames.h).
// Once given, a name stays with its entry for the rest of the run, while
// other entries come and go. Opening a DOS name finds the host entry by that
// name (ASCII letters in any case), or else the host entry of exactly that
// name (so that a long name the program created opens again); creating a
// name that matches nothing creates it as written (Shift-JIS turned into
// UTF-8), unless it holds a control byte or one of "*/:<>?\|. An alias is
// for reading and choosing only: a file is never emptied, replaced or
// deleted through a DOS name that is its alias rather than its own name
// (in any case of its ASCII letters); that fails with 5.
//
// Attributes: a directory is 10h; a regular file 20h, plus 01h when its owner
// has no write permission (whoever runs the program, root included); a name
// that begins with "." is hidden (02h, but "." and ".." are plain
// directories); anything else (device, socket, FIFO, broken link) is a system
// entry (04h) that is never listed or opened. Links are followed. The
// files that conversions write into (DosScratch below) have no DOS name.
//
// Paths: an optional drive letter and colon (either case), "\" (or "/")
// separators, absolute or relative to the current directory of the drive,
// "." and "..". Names are Shift-JIS; a byte 5Ch that is the second byte of a
// two-byte character is no separator. ".." never leaves the root of a drive.
//
// Functions return 0 or an MS-DOS error number (runtime.h): 2 no such file,
// 3 no such directory (or a name that cannot be one), 4 too many open files,
// 5 access denied (read-only file, directory, system entry, target of a
// rename exists), 6 bad handle, 17 rename to another drive, 18 no more
// files, 100 read error, 101 write error, 152 drive not ready.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

constexpr int kErrNoMoreFiles = 18;
constexpr int kErrNotSameDevice = 17;

// Takes the process's current directory as the DOS current directory and
// sets up the drives. Called by StartPlatform; tests call it again after
// they change the process's directory.
void InitDosFileSystem();
// Counts the calls of InitDosFileSystem: the DOS forms of host paths may
// change with each, so what was built from them is built again.
uint64_t DosFileSystemGeneration();

// The current directory as MS-DOS reports it: drive letter, colon, path
// ("A:\WORK\DOCS", and "A:\" at the root).
std::string DosCurrentDirectory();

// Opens an existing file, or (Create) a new one named as written, with the
// Shift-JIS turned into UTF-8; 2 when the file is missing, 3 when its
// directory is, 5 for a directory, a system entry, and ReadWrite or Create
// on a read-only file. A file that is not read-only but that the host lets
// this user only read opens for ReadWrite all the same, and writes through
// its handle fail with 5. Handles are small numbers from 5 up.
enum class DosOpenMode {
  Read,       // existing file, read-only access
  ReadWrite,  // existing file, read-write access (fails on a read-only file)
  Create,     // create, or empty an existing file; read-write access
};
int DosOpen(std::string_view path, DosOpenMode mode, int& handle);
// Reads up to count bytes; got is 0 at the end of the file.
int DosRead(int handle, void* buffer, size_t count, size_t& got);
// The host's file descriptor behind an open handle, or -1 (for reads at a
// place of their own, pread, that leave the handle's position alone).
int DosHostDescriptor(int handle);
// Writes all bytes or fails (101 when the disk is full).
// Reads at offset without moving the handle's position (for a look at a
// whole file before it is read).
int DosReadAt(int handle, uint64_t offset, void* buffer, size_t count, size_t& got);
int DosWrite(int handle, const void* buffer, size_t count);
int DosClose(int handle);
int DosFileSize(int handle, uint64_t& size);
// Fails with 5 on a read-only file or a directory.
int DosDelete(std::string_view path);
// Renames (or moves within a drive) a file; fails with 5 when the target
// exists, as on MS-DOS. A read-only file may be renamed.
int DosRename(std::string_view from, std::string_view to);

// The output of a conversion, written beside the file it is to replace:
// a new file of this run's own in a DOS directory ("" is the current one),
// with a handle for writing, which only a complete result turns into the
// target, in one step. These are the host's services, not MS-DOS's: the
// file has no DOS name, and DosReplaceWithScratch replaces an existing
// target, where DosRename would fail.
struct DosScratch {
  int handle = -1;      // for writing; the caller closes it
  std::string hostDir;  // where the file is, and its host name
  std::string hostPath;
  int lock = -1;
  unsigned documentMode = 0600;  // the document's permission bits (DosScratchFollowsFile)
};
// 0, or 3 (no such directory), 5 (not writable), 4, 152.
int DosCreateScratch(std::string_view dosDir, DosScratch& scratch);
// Puts the scratch file in place of the target file of the same directory,
// in one rename, after its handle is closed. Fails with 5, leaving both as
// they were, when the target is a directory or a system entry, carries the
// read-only attribute, or is a file that this user may not write. A link in
// the target's place is replaced itself: its target is neither written nor
// asked for its permission bits (only for the read-only attribute that the
// listing shows). The result is no more open than the
// document and than the regular file it replaces.
int DosReplaceWithScratch(DosScratch& scratch, std::string_view dosTarget);
// The same for the file of exactly this host name in the scratch file's
// directory, whatever DOS name it has: a file of another host name is
// never replaced.
int DosReplaceHostFileWithScratch(DosScratch& scratch, std::string_view hostName);
// The scratch file is to be no more open than the file open on the handle
// (the document): it takes that file's permission bits, as far as the umask
// allows, when it takes its place. Until then, and without this call, only
// its user may read it.
int DosScratchFollowsFile(DosScratch& scratch, int handle);
// Removes the scratch file; the caller closes the handle first.
void DosDiscardScratch(DosScratch& scratch);
// True when the path names a link that another user planted in a shared
// directory (links.h); such a link is never opened.
bool DosIsForeignLink(std::string_view path);
// True when both paths name one existing file.
bool DosSameFile(std::string_view a, std::string_view b);

// Directory search. The pattern is a path whose last part may hold "*" and
// "?"; the mask says which of the hidden, system and directory entries are
// returned besides ordinary files (read-only and archive files always are).
// Order: "." and ".." first (never at the root of a drive), then the other
// entries sorted by their DOS names. Names match MS-DOS style on the 8.3
// form ("*.*" also matches names without an extension). DosFindFirst gives
// 18 when nothing matches, 3 when the directory is missing, 152 on a drive
// that is not ready; the search is then empty.
struct DosSearchEntry {
  std::string name;  // DOS name, Shift-JIS
  uint8_t attribute = 0;
  uint64_t size = 0;
  std::string host;  // host name, UTF-8 ("." and ".." as they are)
};
struct DosSearch {
  DosSearchEntry found;  // the entry of the last successful call
  std::vector<DosSearchEntry> entries;
  size_t next = 0;
};
int DosFindFirst(std::string_view pattern, uint8_t attributeMask, DosSearch& search);
int DosFindNext(DosSearch& search);  // kErrNoMoreFiles at the end

// The host name (UTF-8, no directory) of the existing file or directory
// that a DOS path names; false when it names none.
bool DosHostNameOf(std::string_view dosPath, std::string& hostName);
// The DOS name of the entry of this host name in a DOS directory ("" is the
// current one); false when there is none.
bool DosNameOfHostEntry(std::string_view dosDir, std::string_view hostName, std::string& dosName);

// The host path of a DOS path (which need not exist: missing parts are taken
// as written); false when it is on a drive that is not ready, or a part
// cannot be a host name, or ".." would leave the drive.
bool HostPathOfDos(std::string_view dosPath, std::string& hostPath);
// The DOS path of an existing host directory or file ("A:\BIN", "C:\"), on
// the drive whose root lies deepest above it; false when it has none.
bool DosPathOfHost(std::string_view hostPath, std::string& dosPath);

// Depth: a host directory whose DOS path does not fit in 64 bytes (with its
// closing "\") gets a drive of its own, as a substituted drive did on
// MS-DOS: its root is that directory ("E:\"). Drives E: to Z: are given in
// turn, and a directory keeps its drive for the rest of the run; false when
// it is no directory or every drive is taken.
bool DosSubstituteDrive(std::string_view hostDir, std::string& dosRoot);
// The DOS directory, with its closing "\", of a host directory: its path on
// the drives there are when that fits in 64 bytes, else the root of a drive
// of its own; false when it is no directory.
bool DosDirectoryOfHost(std::string_view hostDir, std::string& dosDir);
// At the root of a drive that DosSubstituteDrive gave ("E:\"), or of the
// start directory's drive C:: the DOS directory of the host directory above
// it; false for any other path.
bool DosParentOfDriveRoot(std::string_view dosDir, std::string& dosParent);
// True for the root of such a drive (it gives no drive to anything).
bool DosIsRootOfItsOwn(std::string_view dosDir);

// Tests: writes fail with 101 once this many more bytes have been written
// (-1: no limit); and the next n opens fail with the given error.
void SetDosWriteLimit(int64_t bytes);
void FailNextDosOpens(int count, int error);
// Tests: called with the host path just before a file is opened, so that a
// test can swap something else in between the check and the open.
void SetDosBeforeOpenHook(void (*hook)(const std::string& hostPath));
