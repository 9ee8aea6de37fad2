// kudel's command line: its options (--help, --version, --open FILE,
// --encoding NAME), the
// arguments the program takes (a dictionary, /S=N), and the checks made on
// them before the terminal is taken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string openHost;                    // --open FILE: the document, as typed
  std::string encoding;                    // --encoding NAME: the encoding of documents, as typed
  std::vector<std::string> hostArguments;  // DICTIONARY and /S=N, as typed
};

// Options begin with "-" (long ones with "--", their value after "=" or as
// the next argument; short ones may be bundled, a value may follow at
// once); "--" ends them. False, with a one-line message, for an option that
// is unknown or lacks its value.
bool ParseCommandLineOptions(const std::vector<std::string>& argv, CommandLine& line, std::string& error);

// The dictionary that the prepared arguments name, when there is such a
// file: false, with a message that says how to open a document, when no
// line of it holds the separator (";", or the byte of a one-byte first
// line), as a letter or a README named by mistake.
bool CheckDictionaryArgument(const std::vector<std::string>& hostArguments, const std::vector<std::string>& arguments,
                             std::string& error);

// The document of --open as a DOS path (its directory, with a drive of its
// own when its DOS path does not fit, and its name); false, with a message,
// when it is no regular file or cannot be named.
bool PrepareOpenDocument(const std::string& host, std::string& dosPath, std::string& error);
