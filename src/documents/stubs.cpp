// Placeholders until the documents subsystem lands.
#include "dirchange.h"
#include "fileutil.h"
#include "selector.h"
#include "viewer.h"

// File opens and existence checks here fail without touching their arguments, and the document
// commands return at once; only ChangeExtension computes a result.
bool OpenTextFile(TextFile&, std::string_view, uint8_t) { return false; }
bool OpenDataFile(DataFile&, std::string_view) { return false; }
bool FileExists(std::string_view) { return false; }
std::string ChangeExtension(std::string_view name, std::string_view extension) {
  size_t dot = name.find('.');
  // The cut is at the first dot, which is kept; a name without one gains it, so "A.B.TXT" with
  // "HTML" gives "A.HTM".
  std::string out = dot == std::string_view::npos ? std::string(name) + "." : std::string(name.substr(0, dot + 1));
  out += extension.substr(0, extension.size() < 3 ? extension.size() : 3);
  return out;
}
void ViewDocument(std::string_view) {}
void DiscardDocument() {}
void SelectDocument() {}
void ChangeDocumentDir() {}
void ShowHelp() {}
