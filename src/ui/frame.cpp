/*
 * Draws the main screen: title bar, middle rows, status row and menu bar, plus message and dialog
 * boxes, and runs the menu selection. InitScreenTexts must come before any drawing of labels or
 * lines, since the arrays are empty until then. The drawing functions read the program-wide
 * document, viewer and menu state and write at fixed positions. They share the screen's current
 * colour and reverse, which some leave changed, so each sets both before it writes. SelectMenuItem
 * moves the highlight by key and hands command keys to RunNext.
 */
#include "ui/frame.h"

#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/keys.h"
#include "ui/state.h"

// Indexed by menu item, 0 to 8. Each label is 8 bytes wide, which the column step of LabelColumn
// relies on.
std::string MenuLabels[9];
// The rows between title bar and status row: entry 0 belongs to row 2, entry 21 to row 23.
std::string ScreenLines[22];

namespace {

// The title bar's notice of the maker's rights, from column 40.
constexpr std::string_view kRightsNotice = "Copyright (C) 1993 KUDEL Project";

// Eight columns of label and one of gap: item 0 starts at column 1, item 8 at column 73 and ends
// at column 80.
int LabelColumn(int item) { return 9 * item + 1; }

void WriteAt(int column, int row, std::string_view text) {
  MoveCursor(column, row);
  WriteText(text);
}

// An item may be negative, and its label is then the one of its absolute value.
int16_t Abs(int16_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }

}  // namespace

void InitScreenTexts() {
  static constexpr std::string_view kLabels[9] = {
      " 前  頁 "_sj, " 次  頁 "_sj, "ファイル"_sj, " 変  換 "_sj, " 辞　書 "_sj,
      "ドライブ"_sj, " 解  説 "_sj, "エラぇー"_sj, " 終 了 "_sj,
  };
  for (int i = 0; i < 9; ++i) MenuLabels[i] = std::string(kLabels[i]);
  static constexpr std::string_view kLines[22] = {
      ""_sj,
      "    ■　　■　　■　　　■　■■■■　　■■■■■　■　　　　"_sj,
      "    ■　■　　　■　　　■　■　　　■　■　　　　　■　　　　"_sj,
      "    ■■　　　　■　　　■　■　　　■　■■■■　　■　　　　"_sj,
      "    ■　■　　　■　　　■　■　　　■　■　　　　　■　　　　"_sj,
      "    ■　　■　　　■■■　　■■■■　　■■■■■　■■■■■"_sj,
      "               KUDEL  KUDEL★ジュニア"_sj,
      "               KUDEL   ver 1.41"_sj,
      "                       including PILKOTA Jr."_sj,
      "        操作方法 :  メニューをカーソルで選び、リターンを押す。[ HOT KEY ]"_sj,
      "      前    頁 .... 文書ファイル参照時に、前の頁に移る。 .... [CLR][^C]"_sj,
      "      次    頁 .... 文書ファイル参照時に、次の頁に移る。 .... [SPC][^R]"_sj,
      "      ファイル .... ファイルを選択し、画面に読み込む。 ...... [^F]"_sj,
      "      変    換 .... 選択したファイルを名古屋弁にする。 ...... [^X]"_sj,
      "      辞    書 .... 辞書ファイルの変更。 .................... [^N]"_sj,
      "      ドライブ .... カレント・ドライブ／パスの変更。 ........ [^D]"_sj,
      "      解    説 .... プログラムの詳しい説明を表示。 .......... [^G] [?]"_sj,
      "      エラぇー .... えらぇーさまがいりゃーた（ボスが来た）... [ESC][^P]"_sj,
      "      終    了 .... 処理を終了して、ＭＳ－ＤＯＳに戻る。..... [^Q]"_sj,
      ""_sj,
      ""_sj,
      ""_sj,
  };
  for (int i = 0; i < 22; ++i) ScreenLines[i] = CutText(kLines[i], 80);
}

// Leaves reverse switched on, so a caller that goes on with plain text has to switch it off first.
void DrawFrame() {
  SetReverse(kReverseOff);
  SetTextColor(kWhite);
  ClearScreen();
  SetTextColor(kCyan);
  SetReverse(kReverseOn);
  WriteAt(1, 1, Blanks(80));
  WriteAt(1, 24, Blanks(80));
  SetTextColor(kWhite);
  WriteAt(3, 1, "KUDELJr.");
  WriteAt(17, 1, "ver 1.41");
  WriteAt(28, 1, "1993.09.12");
  WriteAt(40, 1, kRightsNotice);
}

std::string StatusLinePath() {
  // With no file in the viewer the document's path is returned uncut, and may run past the path
  // field.
  if (ViewedPath.empty()) return DocumentDir + RemoveSpaces(DocumentName);
  // Up to a blank before the file's form, or before the dictionary's name.
  size_t columns = 63 - (ViewedTextForm.empty() ? 0 : ViewedTextForm.size() + 1);
  // Without a form the path may fill columns 3 to 65. A form of 4 bytes leaves 58 columns, 3 to
  // 60, with column 61 blank and the form in 62 to 65.
  return FitToColumns(ViewedPath, columns);
}

namespace {

// The column where the form of the viewed file begins (66 without one).
int FormColumn() { return static_cast<int>(66 - ViewedTextForm.size()); }

// The viewer's position, ending a blank before the form, where the path
// ending at column pathEnd leaves room for it: in full ("1201-1220/48213
// 2%"), without the page's last line ("1201/48213 2%"), or the percentage
// alone; nothing where not even that fits.
void DrawStatusPosition(int pathEnd) {
  if (ViewedPosition.empty()) return;
  // The column just after the position, which stays blank: 66 without a form, 61 with a form of 4
  // bytes.
  int end = ViewedTextForm.empty() ? 66 : FormColumn() - 1;
  // A path ending at column 40 with end at 66 leaves 24 columns, 42 to 65.
  int room = end - pathEnd - 2;  // a blank after the path
  std::string text = ViewedPosition;
  size_t dash = text.find('-');
  size_t slash = text.find('/');
  if (static_cast<int>(text.size()) > room && dash != std::string::npos && slash != std::string::npos && dash < slash) {
    text.erase(dash, slash - dash);
  }
  // Without a blank rfind gives npos, and npos + 1 is 0, so the whole text is kept and the next
  // test drops it.
  if (static_cast<int>(text.size()) > room) text = text.substr(text.rfind(' ') + 1);
  if (static_cast<int>(text.size()) > room) return;
  WriteAt(end - static_cast<int>(text.size()), 24, text);
}

}  // namespace

void DrawStatusRow() {
  SetTextColor(kCyan);
  SetReverse(kReverseOn);
  // Wipes the old row and paints the bar; the texts after it are written over the bar in white.
  WriteAt(1, 24, Blanks(80));
  SetTextColor(kWhite);
  std::string path = StatusLinePath();
  WriteAt(3, 24, path);
  DrawStatusPosition(3 + static_cast<int>(path.size()) - 1);
  // The form of the file in the viewer, ending two columns before the dictionary.
  if (!ViewedTextForm.empty()) WriteAt(FormColumn(), 24, ViewedTextForm);
  // Written after the path, so that the name stays readable when an uncut document path reaches
  // column 67.
  WriteAt(67, 24, DictionaryName);
  SetReverse(kReverseOff);
  SetTextColor(kWhite);
}

void DrawStatusLine() {
  DrawStatusRow();
  DrawMenuBar();
}

// Replaces only the path and leaves the rest of the row alone. The padding to 64 columns removes
// what a longer former path left. A path beyond the field has overwritten the dictionary name,
// which is therefore written again. Reverse stays on afterwards.
void DrawStatusPath() {
  constexpr size_t kPathField = 64;  // columns 3 to 66
  std::string path = DocumentDir + DocumentName;
  if (path.size() < kPathField) path += Blanks(static_cast<uint8_t>(kPathField - path.size()));
  SetTextColor(kWhite);
  SetReverse(kReverseOn);
  WriteAt(3, 24, path);
  if (path.size() > kPathField) WriteAt(67, 24, DictionaryName);
}

void DrawMainScreen() {
  DrawFrame();
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  for (int row = 2; row <= 23; ++row) {
    MoveCursor(1, row);
    WriteText(ScreenLines[row - 2]);
    ClearToEndOfRow();
  }
  DrawStatusLine();
  DrawMenuBar();
}

void DrawMenuBar() {
  int16_t current = Abs(MenuItem);
  for (int i = 0; i <= 8; ++i) {
    SetTextColor(kYellow);
    SetReverse(i == current ? kReverseOn : kReverseOff);
    WriteAt(LabelColumn(i), 25, MenuLabels[i]);
  }
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
}

// Draws the label without highlight, whatever MenuItem says; numbers above 8 draw nothing.
void DrawMenuItem(int16_t item) {
  int16_t n = Abs(item);
  SetTextColor(kYellow);
  SetReverse(kReverseOff);
  if (n <= 8) WriteAt(LabelColumn(n), 25, MenuLabels[n]);
}

// Enough after a move of one step, since the label just left is then a neighbour of the current
// one. The bounds skip the missing neighbour at either end of the bar. Reverse is left on.
void DrawMenuNeighbours() {
  int16_t n = Abs(MenuItem);
  SetTextColor(kYellow);
  SetReverse(kReverseOff);
  if (n - 1 >= 0) WriteAt(LabelColumn(n - 1), 25, MenuLabels[n - 1]);
  if (n + 1 <= 8) WriteAt(LabelColumn(n + 1), 25, MenuLabels[n + 1]);
  SetReverse(kReverseOn);
  if (n <= 8) WriteAt(LabelColumn(n), 25, MenuLabels[n]);
}

// Up, Down and Return end the loop with the highlighted item, Escape with the boss command, and a
// negative item ends it as well. Any other key is handled here and the loop waits for the next
// one.
int16_t SelectMenuItem(int16_t item) {
  CursorOff();
  auto draw = [](int16_t i, bool highlighted) {
    int16_t n = Abs(i);
    if (n > 8) return;
    SetTextColor(kYellow);
    SetReverse(highlighted ? kReverseOn : kReverseOff);
    WriteAt(LabelColumn(n), 25, MenuLabels[n]);
  };
  draw(item, true);
  uint8_t key = 0;
  for (;;) {
    key = GetKey();
    if (key == kKeyDown || key == kKeyUp || key == kKeyReturn || key == kKeyEscape) break;
    // The highlight comes off while item still names the old label; after the switch that number
    // is gone.
    draw(item, false);
    switch (key) {
      case kKeyLeft: --item; break;
      case kKeyRight:
      case kKeyTab: ++item; break;
      // A command key runs its command at once, and the returned value becomes the item; a
      // negative one leaves the loop below.
      case kKeyFile: item = RunNext(kCommandFile); break;
      case kKeyConvert: item = RunNext(kCommandConvert); break;
      case kKeyDictionary: item = RunNext(kCommandDictionary); break;
      case kKeyDrive: item = RunNext(kCommandDrive); break;
      case kKeyHelp:
      case '?': item = RunNext(kCommandHelp); break;
      case kKeyBoss: item = RunNext(kCommandBossKey); break;
      case kKeyEnd:
        item = kCommandEnd;
        key = kKeyLeft;  // counts as a move, so no wrap below
        break;
      default: break;
    }
    // Moves wrap round at both ends, and must do so before the test for a negative item, or
    // stepping left past the first label could end the selection. Results of RunNext are left out,
    // as a negative one has to reach that test unchanged.
    if (key == kKeyLeft || key == kKeyTab || key == kKeyRight) {
      if (item > kCommandEnd) item = kCommandPreviousPage;
      if (item < kCommandPreviousPage) item = kCommandEnd;
    }
    draw(item, true);
    if (item < 0) break;
  }
  if (key == kKeyEscape) return kCommandBossKey;
  return item;
}

// Draws a frame two columns wider than the text on each side. A text of 10 bytes gives bars of 14
// columns, 20 to 33, in rows 11 and 13, with the text in columns 22 to 31 of row 12. The cursor
// stays hidden, and colour and reverse stay as the frame needed them.
void ShowMessage(std::string_view text, int color) {
  auto n = static_cast<int>(text.size());
  CursorOff();
  SetTextColor(color);
  SetReverse(kReverseOn);
  WriteAt(20, 11, std::string(static_cast<size_t>(n + 4), ' '));
  WriteAt(20, 12, "  ");
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  WriteAt(22, 12, text);
  SetTextColor(color);
  SetReverse(kReverseOn);
  // Continues at the cursor, directly behind the text, to close the right side of the frame.
  WriteText("  ");
  WriteAt(20, 13, std::string(static_cast<size_t>(n + 4), ' '));
}

// Fills rows 11 to 14 from column 10; a width of 71 reaches column 80. Ends in plain white, so
// that text the caller writes next stands out from the green.
void DrawDialogBox(uint8_t width) {
  SetTextColor(kGreen);
  SetReverse(kReverseOn);
  for (int row = 11; row <= 14; ++row) {
    MoveCursor(10, row);
    WriteText(Blanks(width));
  }
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
}
