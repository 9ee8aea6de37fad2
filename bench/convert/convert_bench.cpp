// kudel_bench_convert: helpers for bench/convert/run.sh.
//
//   kudel_bench_convert corpus-dictionary CORPUS N OUT   N keys taken from the corpus text
//   kudel_bench_convert random-dictionary N OUT [BASE]   N entries: BASE's lines, then random keys of kana and kanji
//   kudel_bench_convert load DICTIONARY                  load, index and trie: seconds and peak memory
//   kudel_bench_convert run DOCUMENT DICTIONARY          the program's conversion run, headless
//   kudel_bench_convert codec DOCUMENT ROUNDS            the UTF-8 form's decoder and encoder on the UTF-8
//       DOCUMENT, the baseline and the vector code alternated: ns a byte (minimum of ROUNDS)
//   kudel_bench_convert alternate RUNS GROUP ::: GROUP...  commands run in turn, RUNS rounds:
//       GROUP is [NAME=VALUE...] INPUT OUTPUT COMMAND ARGS...; prints for each
//       group the median wall and CPU (user + system) seconds
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/run.h"
#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/utf8codec.h"
#include "platform/base/heap.h"
#include "platform/dos/dosfs.h"
#include "platform/keys/keyboard.h"
#include "platform/platform.h"
#include "text/text.h"
#include "ui/state.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Whole characters of the text from a character boundary: count of them,
// or empty when a control byte or ';' is among them.
std::string CharactersAt(const std::string& text, size_t at, int count) {
  std::string out;
  size_t i = at;
  for (int k = 0; k < count; ++k) {
    if (i >= text.size()) return {};
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == ';') return {};
    size_t n = IsLeadByte(b) ? 2 : 1;
    if (i + n > text.size()) return {};
    out.append(text, i, n);
    i += n;
  }
  return out;
}

int CorpusDictionary(const std::string& corpusPath, size_t n, const std::string& outPath) {
  std::string corpus = ReadFile(corpusPath);
  // Character starts of the first few MiB, so that keys are whole characters.
  std::vector<size_t> starts;
  for (size_t i = 0; i < corpus.size() && i < (size_t{8} << 20);) {
    starts.push_back(i);
    i += IsLeadByte(static_cast<uint8_t>(corpus[i])) ? 2 : 1;
  }
  std::mt19937_64 random(42);
  std::set<std::string> keys;
  std::string out;
  while (keys.size() < n) {
    size_t at = starts[random() % starts.size()];
    std::string key = CharactersAt(corpus, at, 2 + static_cast<int>(random() % 5));
    if (key.empty() || !keys.insert(key).second) continue;
    out += key + ";" + key + "だがや\r\n";
  }
  return WriteFile(outPath, out) ? 0 : 1;
}

int RandomDictionary(size_t n, const std::string& outPath, const std::string& basePath) {
  std::mt19937_64 random(7);
  auto character = [&](std::string& s) {
    if (random() % 2) {
      s += '\x82';
      s += static_cast<char>(0x9F + random() % 83);  // hiragana
    } else {
      s += static_cast<char>(0x88 + random() % 8);  // kanji rows
      s += static_cast<char>(0x40 + random() % 60);
    }
  };
  std::string out = basePath.empty() ? std::string() : ReadFile(basePath);
  size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  out.reserve(n * 24);
  for (size_t i = lines; i < n; ++i) {
    std::string line;
    for (int k = 2 + static_cast<int>(random() % 6); k > 0; --k) character(line);
    line += ';';
    for (int k = 1 + static_cast<int>(random() % 6); k > 0; --k) character(line);
    out += line + "\r\n";
  }
  return WriteFile(outPath, out) ? 0 : 1;
}

// The dictionary's load as the program does it (read, load into the
// sorted list, index), then the engine's trie: seconds and peak memory of
// each, and "load SECONDS" alone on the last line.
int Load(const std::string& path) {
  long before = PeakKiB();
  auto t0 = std::chrono::steady_clock::now();
  std::string bytes = ReadFile(path);
  double read = Seconds(t0);
  auto t1 = std::chrono::steady_clock::now();
  LoadDictionaryBytes(bytes, ';', {});
  double load = Seconds(t1);
  bytes = std::string();
  long loaded = PeakKiB();
  auto t2 = std::chrono::steady_clock::now();
  DictionaryIndex();
  double trie = Seconds(t2);
  std::printf(
      "entries %zu, read %.3f s, load and index %.3f s (peak %ld MiB), trie %.3f s (peak %ld MiB), arena %zu MiB\n",
      EntryCount, read, load, loaded / 1024, trie, PeakKiB() / 1024, HeapPeakUse() >> 20);
  std::printf("load %.3f %ld trie %.3f %ld\n", read + load, loaded / 1024, trie, PeakKiB() / 1024);
  (void)before;
  return 0;
}

// The program's conversion run as the convert command starts it, on the
// headless screen, with the document and dictionary in the current
// directory.
int Run(const std::string& document, const std::string& dictionary) {
  std::string error;
  if (!StartPlatform(PlatformMode::Headless, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::filesystem::path doc = std::filesystem::absolute(document);
  std::filesystem::path dic = std::filesystem::absolute(dictionary);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kudel-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(dic, dir / "NAGOYA.DIC", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_symlink(doc, dir / "DOC.TXT");
  std::filesystem::current_path(dir);
  InitDosFileSystem();
  DocumentDir = DosCurrentDirectory();
  if (DocumentDir.back() != '\\') DocumentDir += '\\';
  DocumentName = "DOC.TXT";
  DictionaryName = "NAGOYA.DIC";
  DictionaryDir.clear();
  DocumentLineCount = 0;
  auto t0 = std::chrono::steady_clock::now();
  RunConversion(';', DictionaryName, DocumentName);
  double seconds = Seconds(t0);
  uintmax_t size = std::filesystem::exists(dir / "DOC.KDL") ? std::filesystem::file_size(dir / "DOC.KDL") : 0;
  std::printf("run %.3f s output %ju bytes\n", seconds, size);
  std::filesystem::current_path("/");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  StopPlatform();
  return size > 0 ? 0 : 1;
}

struct Command {
  std::vector<std::string> env;
  std::string input;
  std::string output;
  std::vector<std::string> argv;
};

// One run of the command: wall and CPU seconds; false when it failed.
bool TimeCommand(const Command& c, double& wall, double& cpu) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int in = open(c.input.c_str(), O_RDONLY);
    int out = open(c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    for (const std::string& e : c.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  wall = Seconds(t0);
  cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The commands one after the other, round after round, so that a change of
// the machine's load falls on all of them alike.
int Alternate(const std::vector<std::string>& a) {
  size_t runs = std::stoul(a[1]);
  std::vector<Command> commands(1);
  for (size_t i = 2; i < a.size(); ++i) {
    Command& c = commands.back();
    if (a[i] == ":::") {
      commands.emplace_back();
    } else if (c.input.empty() && a[i].find('=') != std::string::npos && a[i][0] != '/') {
      c.env.push_back(a[i]);
    } else if (c.input.empty()) {
      c.input = a[i];
    } else if (c.output.empty()) {
      c.output = a[i];
    } else {
      c.argv.push_back(a[i]);
    }
  }
  std::vector<std::vector<double>> walls(commands.size());
  std::vector<std::vector<double>> cpus(commands.size());
  for (size_t r = 0; r < runs; ++r) {
    for (size_t k = 0; k < commands.size(); ++k) {
      if (commands[k].argv.empty()) return 2;
      double wall = 0;
      double cpu = 0;
      if (!TimeCommand(commands[k], wall, cpu)) {
        std::fprintf(stderr, "alternate: %s failed\n", commands[k].argv[0].c_str());
        return 1;
      }
      walls[k].push_back(wall);
      cpus[k].push_back(cpu);
    }
  }
  for (size_t k = 0; k < commands.size(); ++k) std::printf("%.4f %.4f\n", Median(walls[k]), Median(cpus[k]));
  return 0;
}

// The decoder and the encoder over the whole document, each coder the
// processor runs in turn; the fastest round of each.
int Codec(const std::string& path, unsigned rounds) {
  std::ifstream f(path, std::ios::binary);
  std::string utf8((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
  std::vector<uint8_t> sjis(2 * utf8.size() + 64);
  std::vector<uint8_t> back(EncodedRoom(2 * utf8.size()));
  Utf8Form form{true, 0xFF};
  std::vector<Utf8Coder> coders;
  for (Utf8Coder c : {Utf8Coder::Baseline, Utf8Coder::Avx512}) {
    if (ChooseUtf8Coder(c)) coders.push_back(c);
  }
  std::vector<double> decode(coders.size(), 1e9);
  std::vector<double> encode(coders.size(), 1e9);
  size_t sjisSize = 0;
  for (unsigned r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < coders.size(); ++k) {
      ChooseUtf8Coder(coders[k]);
      Utf8Marks marks;
      size_t consumed = 0;
      auto t0 = std::chrono::steady_clock::now();
      sjisSize = DecodeUtf8Block(form, in, utf8.size(), true, sjis.data(), marks, consumed);
      decode[k] = std::min(decode[k], Seconds(t0));
      SjisEncodeState state;
      t0 = std::chrono::steady_clock::now();
      size_t n = EncodeSjisBlock(form, sjis.data(), sjisSize, true, state, marks, back.data());
      encode[k] = std::min(encode[k], Seconds(t0));
      if (n != utf8.size() || std::memcmp(back.data(), in, n) != 0) std::fprintf(stderr, "round trip differs\n");
    }
  }
  ResetUtf8Coder();
  auto bytes = static_cast<double>(utf8.size());
  for (size_t k = 0; k < coders.size(); ++k) {
    std::printf("%s: decode %.3f ns/byte, encode %.3f ns/byte (of UTF-8)\n",
                coders[k] == Utf8Coder::Baseline ? "baseline" : "AVX-512", 1e9 * decode[k] / bytes,
                1e9 * encode[k] / bytes);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 4 && a[0] == "corpus-dictionary") return CorpusDictionary(a[1], std::stoul(a[2]), a[3]);
  if (a.size() == 3 && a[0] == "random-dictionary") return RandomDictionary(std::stoul(a[1]), a[2], "");
  if (a.size() == 4 && a[0] == "random-dictionary") return RandomDictionary(std::stoul(a[1]), a[2], a[3]);
  if (a.size() == 2 && a[0] == "load") return Load(a[1]);
  if (a.size() == 3 && a[0] == "run") return Run(a[1], a[2]);
  if (a.size() >= 5 && a[0] == "alternate") return Alternate(a);
  if (a.size() == 3 && a[0] == "codec") return Codec(a[1], static_cast<unsigned>(std::stoul(a[2])));
  std::fprintf(stderr,
               "usage: kudel_bench_convert corpus-dictionary CORPUS N OUT | random-dictionary N OUT [FIRST-LINES] | "
               "load DIC | run DOC DIC | codec DOC ROUNDS\n");
  return 2;
}
