#include "ui/frame.h"

#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/state.h"

std::string MenuLabels[9];
std::string ScreenLines[22];

namespace {

// The title bar's notice of the maker's rights, from column 40.
constexpr std::string_view kRightsNotice = "Copyright (C) 1993 KUDEL Project";

int LabelColumn(int item) { return 9 * item + 1; }

void WriteAt(int column, int row, std::string_view text) {
  MoveCursor(column, row);
  WriteText(text);
}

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
  if (ViewedPath.empty()) return DocumentDir + RemoveSpaces(DocumentName);
  // Up to a blank before the file's form, or before the dictionary's name.
  size_t columns = 63 - (ViewedTextForm.empty() ? 0 : ViewedTextForm.size() + 1);
  return FitToColumns(ViewedPath, columns);
}

void DrawStatusLine() {
  SetTextColor(kCyan);
  SetReverse(kReverseOn);
  WriteAt(1, 24, Blanks(80));
  SetTextColor(kWhite);
  WriteAt(3, 24, StatusLinePath());
  // The form of the file in the viewer, ending two columns before the dictionary.
  if (!ViewedTextForm.empty()) WriteAt(static_cast<int>(66 - ViewedTextForm.size()), 24, ViewedTextForm);
  WriteAt(67, 24, DictionaryName);
  SetReverse(kReverseOff);
  DrawMenuBar();
}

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

void DrawMenuItem(int16_t item) {
  int16_t n = Abs(item);
  SetTextColor(kYellow);
  SetReverse(kReverseOff);
  if (n <= 8) WriteAt(LabelColumn(n), 25, MenuLabels[n]);
}

void DrawMenuNeighbours() {
  int16_t n = Abs(MenuItem);
  SetTextColor(kYellow);
  SetReverse(kReverseOff);
  if (n - 1 >= 0) WriteAt(LabelColumn(n - 1), 25, MenuLabels[n - 1]);
  if (n + 1 <= 8) WriteAt(LabelColumn(n + 1), 25, MenuLabels[n + 1]);
  SetReverse(kReverseOn);
  if (n <= 8) WriteAt(LabelColumn(n), 25, MenuLabels[n]);
}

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
    if (key == 0x0A || key == 0x0B || key == 0x0D || key == 0x1B) break;
    draw(item, false);
    switch (key) {
      case 0x08: --item; break;
      case 0x0C:
      case 0x09: ++item; break;
      case 0x06: item = -2; break;
      case 0x18: item = -3; break;
      case 0x0E: item = -4; break;
      case 0x04: item = -5; break;
      case 0x07:
      case 0x3F: item = -6; break;
      case 0x10: item = -7; break;
      case 0x11:
        item = 8;
        key = 0x08;  // counts as a move, so no wrap below
        break;
      default: break;
    }
    if (key == 0x08 || key == 0x09 || key == 0x0C) {
      if (item > 8) item = 0;
      if (item < 0) item = 8;
    }
    draw(item, true);
    if (item < 0) break;
  }
  if (key == 0x1B) return 7;
  return item;
}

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
  WriteText("  ");
  WriteAt(20, 13, std::string(static_cast<size_t>(n + 4), ' '));
}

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
