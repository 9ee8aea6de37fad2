/*
 * Finds word boundaries with MeCab, using one model for the process and a tagger and lattice for
 * each splitter. The model must be loaded before a splitter is opened and outlive them all;
 * MarkInsideWords then turns each parse into one mark per byte offset.
 */
#include <mecab.h>

#include "words.h"

#include <algorithm>

struct WordSplitter {
  mecab_t* tagger = nullptr;
  mecab_lattice_t* lattice = nullptr;
};

namespace {

mecab_model_t* g_model = nullptr;

}  // namespace

bool StartWordSplitting(std::string& error) {
  // A second call keeps the loaded model. There is no lock, so this belongs before the threads
  // start.
  if (g_model) return true;
  g_model = mecab_model_new2("");
  if (!g_model) {
    const char* why = mecab_strerror(nullptr);
    error = std::string("MeCab cannot load its dictionary") + (why && *why ? std::string(": ") + why : "") +
            " (install mecab-ipadic-utf8)";
    return false;
  }
  return true;
}

WordSplitter* OpenWordSplitter() {
  if (!g_model) return nullptr;
  auto* s = new WordSplitter;
  s->tagger = mecab_model_new_tagger(g_model);
  s->lattice = mecab_model_new_lattice(g_model);
  if (!s->tagger || !s->lattice) {
    // CloseWordSplitter accepts a half-made splitter.
    CloseWordSplitter(s);
    return nullptr;
  }
  return s;
}

void CloseWordSplitter(WordSplitter* s) {
  if (!s) return;
  if (s->lattice) mecab_lattice_destroy(s->lattice);
  if (s->tagger) mecab_destroy(s->tagger);
  delete s;
}

void StopWordSplitting() {
  if (g_model) mecab_model_destroy(g_model);
  g_model = nullptr;
}

void MarkInsideWords(WordSplitter* s, std::string_view utf8, std::vector<uint8_t>& inside) {
  // One more than the bytes, for the offset at the end. On an early return, every offset stays a
  // boundary.
  inside.assign(utf8.size() + 1, 0);
  if (!s || utf8.empty()) return;
  mecab_lattice_set_sentence2(s->lattice, utf8.data(), utf8.size());
  if (!mecab_parse_lattice(s->tagger, s->lattice)) return;
  for (const mecab_node_t* node = mecab_lattice_get_bos_node(s->lattice); node; node = node->next) {
    // Skips the nodes for the sentence's begin and end.
    if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE) continue;
    size_t begin = static_cast<size_t>(node->surface - utf8.data());
    size_t end = std::min<size_t>(begin + node->length, utf8.size());
    // A word over bytes 3 to 9 marks 4 to 8.
    for (size_t i = begin + 1; i < end; ++i) inside[i] = 1;
    // A verb, adjective or auxiliary that ends in a kana: its last
    // character is (or holds) the inflection, where keys of inflected forms
    // begin.
    std::string_view feature = node->feature ? node->feature : "";
    std::string_view part = feature.substr(0, feature.find(','));
    bool inflects = part == "動詞" || part == "形容詞" || part == "助動詞";
    // Two kana-sized characters at least, or the mark would overwrite the word's own start. For 行く
    // at 0, offset 3 gets it.
    if (inflects && end - begin >= 6) {
      size_t last = end - 3;  // kana are three bytes in UTF-8
      auto b0 = static_cast<uint8_t>(utf8[last]);
      auto b1 = static_cast<uint8_t>(utf8[last + 1]);
      bool hiragana = b0 == 0xE3 && (b1 == 0x81 || b1 == 0x82);
      if (hiragana) inside[last] = kInsideAtInflection;
    }
  }
}

const char* WordSplitterName() { return "MeCab"; }
