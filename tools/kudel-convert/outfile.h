// Where kudel-convert writes one document's conversion: standard output,
// or a file of its own (-o FILE, --suffix SUFFIX, --in-place). A file is
// written through a hidden file of this run in the same directory, put on
// standard output meanwhile, which takes the file's place in one rename
// only once it is complete: a failure leaves the earlier file (and the
// document, in place) as it was.
#pragma once

#include <sys/types.h>

#include <string>

struct OutputFile {
  std::string path;       // the file it becomes
  std::string temporary;  // empty when nothing is open
  int savedStdout = -1;
};

// Creates the hidden file beside path, with mode (less the umask), and
// puts it on standard output. False with a reason.
bool BeginOutputFile(OutputFile& out, const std::string& path, mode_t mode, std::string& error);
// Puts standard output back; with keep, the hidden file (written out to
// the disk) takes path's place; without, it is removed. False with a
// reason when it cannot be kept.
bool EndOutputFile(OutputFile& out, bool keep, std::string& error);
// The hidden file of the run, for the exit at a failed write (which
// removes it); null when none is open.
const char* OpenTemporaryOutput();

// The name with the suffix in place of its extension (the last dot of
// its last part and what follows), or behind it when it has none:
// notes.txt and .kdl give notes.kdl.
std::string NameWithSuffix(const std::string& name, const std::string& suffix);

// The progress bar goes to standard error when it is a terminal and
// standard output is neither a terminal (the bar would mix with the text)
// nor a pipe (whose reader may be a pager on the same terminal).
bool ProgressBarWanted();
