/*
 * Turns the words of the command line into a CommandLine and tests the files they name.
 * ParseCommandLineOptions looks each option up in one table, whose entries store the value through
 * a function, and keeps the other words in order. CheckDictionaryArgument needs those words both
 * as typed and as PrepareArguments made them, matched by index: one form finds the file, the other
 * goes into the message. PrepareOpenDocument builds the DOS path of the document through the file
 * layer, so InitDosFileSystem has to run first.
 */
#include "app/command_line.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "convert/dictsearch.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/files.h"
#include "text/pathtext.h"
#include "ui/state.h"
#include "text/text.h"

namespace {

struct OptionSpec {
  std::string_view longName;
  char shortName;  // 0 for none
  bool takesValue;
  void (*take)(CommandLine& line, const std::string& value);
  // MissingValue prints this in its hint and also compares it with FILE to choose between "a file
  // name" and "a name".
  std::string_view valueName = "FILE";
};

constexpr OptionSpec kOptions[] = {
    {"help", 'h', false, [](CommandLine& line, const std::string&) { line.help = true; }},
    {"version", 'V', false, [](CommandLine& line, const std::string&) { line.version = true; }},
    {"open", 'o', true, [](CommandLine& line, const std::string& value) { line.openHost = value; }},
    {"encoding", 0, true, [](CommandLine& line, const std::string& value) { line.encoding = value; }, "NAME"},
};

const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& o : kOptions) {
    if (o.longName == name) return &o;
  }
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& o : kOptions) {
    // A shortName of 0 means no short form, so it must not match whatever character is looked for.
    if (o.shortName != 0 && o.shortName == name) return &o;
  }
  return nullptr;
}

std::string UnknownOption(std::string_view option) {
  return "unknown option '" + std::string(option) + "' (kudel --help lists the options)";
}

std::string MissingValue(const OptionSpec& o) {
  return "option '--" + std::string(o.longName) + "' needs " + (o.valueName == "FILE" ? "a file name" : "a name") +
         " (kudel --" + std::string(o.longName) + " " + std::string(o.valueName) + ")";
}

// True when a line of the open dictionary holds its separator.
constexpr uint64_t kEntryLookBytes = uint64_t{1} << 20;

// A first line of exactly one byte sets the separator and does not count as an entry, even when it
// is ';'. After a first line ',' a later "a,b" is an entry and "a;b" is not.
bool HoldsAnEntry(TextFile& file) {
  std::string line;
  ReadTextLine(file, line);
  char separator = ';';
  if (line.size() == 1) {
    separator = line[0];
  } else if (line.find(separator) != std::string::npos) {
    return true;
  }
  while (!TextAtEnd(file)) {
    ReadTextLine(file, line);
    if (line.find(separator) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool ParseCommandLineOptions(const std::vector<std::string>& argv, CommandLine& line, std::string& error) {
  line = CommandLine();
  bool options = true;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // A lone "-" is too short to be an option and is kept as an argument, like everything after
    // "--".
    if (!options || a.size() < 2 || a[0] != '-') {
      line.hostArguments.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    if (a[1] == '-') {
      size_t eq = a.find('=');
      // In --open=x the '=' is at 6, so the name is the 4 characters from 2.
      std::string_view name = std::string_view(a).substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const OptionSpec* o = FindLong(name);
      // A value given to an option that takes none, as in --help=1, is refused as unknown too.
      if (!o || (!o->takesValue && eq != std::string::npos)) {
        error = UnknownOption(eq == std::string::npos ? a : a.substr(0, eq));
        return false;
      }
      std::string value;
      if (o->takesValue) {
        // With an '=' the next word is left alone, so "--open=" is an error. Without one the next
        // word is taken whatever it looks like: "--open --help" names a document "--help".
        if (eq != std::string::npos) {
          value = a.substr(eq + 1);
        } else if (i + 1 < argv.size()) {
          value = argv[++i];
        }
        if (value.empty()) {
          error = MissingValue(*o);
          return false;
        }
      }
      o->take(line, value);
      continue;
    }
    // Letters are taken from left to right, so -hV sets both flags. One that takes a value uses up
    // the rest of the word, which is why the loop breaks there: -hoV sets help and opens "V".
    for (size_t k = 1; k < a.size(); ++k) {
      const OptionSpec* o = FindShort(a[k]);
      if (!o) {
        error = UnknownOption("-" + std::string(1, a[k]));
        return false;
      }
      std::string value;
      if (o->takesValue) {
        if (k + 1 < a.size()) {
          value = a.substr(k + 1);
        } else if (i + 1 < argv.size()) {
          value = argv[++i];
        }
        if (value.empty()) {
          error = MissingValue(*o);
          return false;
        }
        o->take(line, value);
        break;
      }
      o->take(line, value);
    }
  }
  return true;
}

bool CheckDictionaryArgument(const std::vector<std::string>& hostArguments, const std::vector<std::string>& arguments,
                             std::string& error) {
  // The last dictionary argument is the one that counts.
  size_t which = arguments.size();
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (UpperSJIS(arguments[i].substr(0, 3)) != "/S=") which = i;
  }
  // The first test is true when no dictionary was named; the second keeps the index into
  // hostArguments below in range.
  if (which == arguments.size() || which >= hostArguments.size()) return true;
  const std::string& argument = arguments[which];
  size_t dirSize = LastSeparatorEnd(argument);
  std::string name = CutText(std::string_view(argument).substr(dirSize), kFileNameLimit);
  // Only a name without a directory gets the extension here. PrepareArguments leaves that one as
  // typed, but has already settled a name with a directory, which may be a host file that really
  // has no dot.
  if (dirSize == 0 && name.find('.') == std::string::npos) name = CutText(name + ".DIC", kFileNameLimit);
  std::string dir = dirSize > 0 ? argument.substr(0, dirSize) : FindDictionaryDir("", name);
  TextFile file;
  // A dictionary that is not there is told when a conversion needs it.
  if (OpenTextForReading(file, CutText(dir + name)) != 0) return true;
  file.endAtReadError = true;
  // A dictionary has an entry near its start: the look stops after its first
  // megabyte, so that a huge file (a sparse file of a tebibyte) is told at
  // once instead of being read for an hour before the screen.
  LimitTextReading(file, kEntryLookBytes);
  bool holds = HoldsAnEntry(file);
  CloseTextFile(file);
  if (holds) return true;
  const std::string& shown = hostArguments[which];
  error = shown +
          ": no line of it holds the separator ';', so it is no dictionary; to read it as a document: kudel --open " +
          shown;
  return false;
}

bool PrepareOpenDocument(const std::string& host, std::string& dosPath, std::string& error) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    error = host + ": no such file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = host + ": not a regular file";
    return false;
  }
  // Its directory (as given: a link stays in the directory it is in), on a
  // drive of its own when its DOS path does not fit.
  size_t slash = host.rfind('/');
  // For /a.txt the slash is at 0 and the directory must stay "/" instead of becoming empty;
  // docs/a.txt gives "docs" and "a.txt".
  std::string given = slash == std::string::npos ? std::string(".") : host.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  std::string dir;
  // With a null buffer realpath allocates its result, which is freed here. On failure dir stays
  // empty and the test below refuses the document.
  if (char* p = realpath(given.c_str(), nullptr)) {
    dir = p;
    std::free(p);
  }
  std::string dosDir;
  std::string dosName;
  // DosNameOfHostEntry looks the name up in the dosDir that DosDirectoryOfHost fills, so the order
  // of the tests matters.
  if (dir.empty() || !DosDirectoryOfHost(dir, dosDir) || !DosNameOfHostEntry(dosDir, name, dosName)) {
    error = host + ": the file layer cannot name it as a DOS path";
    return false;
  }
  dosPath = dosDir + dosName;
  return true;
}
