/*
 * Gives the tests views of the DOS file layer and the host objects to try it on. Searches and
 * reads go through the DOS calls and come back as plain values to compare, while the FIFO and
 * socket are made directly at host paths.
 */
#include "fs_helpers.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

#include "headless.h"

std::ostream& operator<<(std::ostream& out, const Listed& entry) {
  // The attribute is widened to int because a uint8_t would print as a character; hex stays set on
  // a stream until dec undoes it.
  return out << entry.name << "/" << std::hex << int{entry.attribute} << std::dec;
}

std::vector<Listed> ListDos(std::string_view pattern, uint8_t mask) {
  std::vector<Listed> out;
  DosSearch search;
  // Any nonzero result ends the loop, so a failed search and a finished one look alike.
  for (int err = DosFindFirst(pattern, mask, search); err == 0; err = DosFindNext(search)) {
    out.push_back({U8(search.found.name), search.found.attribute});
  }
  return out;
}

std::vector<std::string> ListNames(std::string_view pattern, uint8_t mask) {
  std::vector<std::string> names;
  for (const Listed& e : ListDos(pattern, mask)) names.push_back(e.name);
  return names;
}

size_t OpenDescriptorCount() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return 0;
  while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
  closedir(d);
  return n - 1;  // the descriptor of the listing itself
}

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

void MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less, to leave room for the NUL copied below.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  // The name made by bind stays in the directory after the close.
  close(fd);
}

std::string ReadDos(std::string_view path) {
  int handle = -1;
  if (int err = DosOpen(path, DosOpenMode::Read, handle)) return "ERR" + std::to_string(err);
  std::string content;
  char buf[4096];
  size_t got = 0;
  while (DosRead(handle, buf, sizeof buf, got) == 0 && got > 0) content.append(buf, got);
  DosClose(handle);
  return content;
}
