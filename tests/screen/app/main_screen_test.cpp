#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "headless.h"
#include "ui/credits.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/state.h"

namespace {

class MainScreenTest : public ::testing::Test {
 protected:
  HeadlessTest headless;
  TempDir dir;
};

// The colour and reverse of every cell of a stretch of a row.
void ExpectAttributes(int row, int from, int to, int color, bool reverse) {
  for (int col = from; col <= to; ++col) {
    EXPECT_EQ(CellAt(col, row).color, color) << col << "," << row;
    EXPECT_EQ(CellAt(col, row).reverse, reverse) << col << "," << row;
  }
}

// Runs the whole program on the headless screen: keys are given step by
// step by `script`, which looks at the screen each time the program waits.
void RunProgramWith(std::vector<std::string> steps, std::vector<std::string>* screens = nullptr) {
  size_t next = 0;
  SetIdleKeySource([&]() {
    if (screens) {
      std::string all;
      for (int r = 1; r <= 25; ++r) all += RowTrimmed(r) + "\n";
      screens->push_back(all);
    }
    if (next >= steps.size()) return false;
    Type(steps[next++]);
    return true;
  });
  RunKudel({});
}

TEST_F(MainScreenTest, TheMainScreenAtStart) {
  std::vector<std::string> screens;
  RunProgramWith({"\x11", "\r", "\r"}, &screens);
  ASSERT_GE(screens.size(), 1u);
  // What the first wait showed is checked again here on a fresh drawing.
  InitScreenTexts();
  DocumentDir = "A:\\TMP\\DOCS\\";
  DocumentName = std::string(kNoNameMarker);
  DictionaryName = "NAGOYA.DIC";
  MenuItem = 2;
  DrawMainScreen();
  EXPECT_EQ(RowText(1, 3, 8), "KUDELJr.");
  EXPECT_EQ(RowText(1, 17, 8), "ver 1.41");
  EXPECT_EQ(RowText(1, 28, 10), "1993.09.12");
  for (int col = 1; col <= 80; ++col) EXPECT_TRUE(CellAt(col, 1).reverse);
  EXPECT_EQ(CellAt(1, 1).color, 3);
  EXPECT_EQ(CellAt(3, 1).color, 7);
  EXPECT_EQ(RowTrimmed(8), "               KUDEL  KUDEL★ジュニア");
  EXPECT_EQ(RowTrimmed(11), "        操作方法 :  メニューをカーソルで選び、リターンを押す。[ HOT KEY ]");
  EXPECT_EQ(RowTrimmed(20), "      終    了 .... 処理を終了して、ＭＳ－ＤＯＳに戻る。..... [^Q]");
  for (int row : {3, 4, 5, 6, 7}) {
    std::string bytes = ScreenTextSjis(row);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    EXPECT_EQ(bytes.substr(0, 4), "    ");
  }
  EXPECT_EQ(RowText(24, 3, 20), "A:\\TMP\\DOCS\\<NONAME>");
  EXPECT_EQ(RowText(24, 67, 10), "NAGOYA.DIC");
  EXPECT_EQ(CellAt(1, 24).color, 3);
  EXPECT_EQ(CellAt(3, 24).color, 7);
  ExpectAttributes(24, 67, 76, 7, true);
  // The menu bar: labels at 9 * i + 1 in yellow, the current item reversed.
  const char* labels[9] = {" 前  頁 ", " 次  頁 ", "ファイル", " 変  換 ", " 辞　書 ",
                           "ドライブ", " 解  説 ", "エラぇー", " 終 了 "};
  for (int i = 0; i <= 8; ++i) {
    EXPECT_EQ(RowText(25, 9 * i + 1, 8).substr(0, std::string(labels[i]).size()), labels[i]) << i;
    ExpectAttributes(25, 9 * i + 1, 9 * i + (i == 8 ? 7 : 8), 6, i == 2);
  }
}

TEST_F(MainScreenTest, TheFirstHintAndTheEndThroughTheLogOutScreen) {
  std::vector<std::string> screens;
  RunProgramWith({"\x11", "\r", "\r"}, &screens);
  ASSERT_EQ(screens.size(), 3u);
  // First wait: the main screen with the hint on row 22 from column 11.
  EXPECT_NE(screens[0].find("          まずは 解  説 を読みゃーせ！"), std::string::npos) << screens[0];
  // The log-out screen waits for Return; afterwards the console is reset.
  EXPECT_NE(screens[2].find("ご利用ありがとございました"), std::string::npos);
  EXPECT_TRUE(Screen().functionKeyLine);
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(BytesOfKey(Pc98Key::F1), "\x1bS");  // the user's keys are back
  EXPECT_TRUE(Screen().breakChecking);
}

TEST_F(MainScreenTest, ConvertWithoutADocumentShowsTheRedMessage) {
  std::vector<std::string> screens;
  RunProgramWith({"\x18", "\x11", "\r", "\r"}, &screens);
  ASSERT_GE(screens.size(), 2u);
  EXPECT_NE(screens[1].find("まずファイルを選択しにゃあかんて。"), std::string::npos);
}

TEST_F(MainScreenTest, TheMessageBox) {
  ShowMessage("まずファイルを選択しにゃあかんて。"_sj, 4);  // 34 bytes
  // A box of 38 columns from column 20: red border, white text.
  ExpectAttributes(11, 20, 57, 4, true);
  ExpectAttributes(13, 20, 57, 4, true);
  ExpectAttributes(12, 20, 21, 4, true);
  ExpectAttributes(12, 22, 55, 7, false);
  ExpectAttributes(12, 56, 57, 4, true);
  EXPECT_FALSE(CellAt(58, 11).reverse);
  EXPECT_EQ(RowText(12, 22, 34), "まずファイルを選択しにゃあかんて。");
  EXPECT_EQ(Screen().color, 4);
  EXPECT_TRUE(Screen().reverse);
  EXPECT_EQ(Screen().cursorShape, 0);
  // A message of 26 bytes covers columns 20 to 49.
  SetReverse(0);
  ClearScreen();
  ShowMessage(std::string(26, 'x'), 2);
  ExpectAttributes(11, 20, 49, 2, true);
  EXPECT_FALSE(CellAt(50, 11).reverse);
  EXPECT_FALSE(CellAt(19, 11).reverse);
  // The main screen removes the box and the hint.
  InitScreenTexts();
  DrawMainScreen();
  for (int row = 21; row <= 23; ++row) EXPECT_EQ(RowTrimmed(row), "");
  ExpectAttributes(12, 1, 80, 7, false);
}

TEST_F(MainScreenTest, MenuNeighboursAndSingleItems) {
  InitScreenTexts();
  MenuItem = 4;
  DrawMenuBar();
  MenuItem = 1;
  DrawMenuNeighbours();
  EXPECT_TRUE(CellAt(10, 25).reverse);
  EXPECT_FALSE(CellAt(1, 25).reverse);
  EXPECT_FALSE(CellAt(19, 25).reverse);
  EXPECT_TRUE(CellAt(37, 25).reverse);  // not a neighbour: left as it was
  DrawMenuItem(-4);
  EXPECT_FALSE(CellAt(37, 25).reverse);
}

struct LogoutCase {
  const char* name;
  TimeOfDay start;
  CalendarDate endDate;
  TimeOfDay end;
  const char* elapsed;
  const char* dateLine;
};

// The case's name where GoogleTest shows a parameter (ctest's list, a
// failure), not a dump of its bytes.
void PrintTo(const LogoutCase& c, std::ostream* os) { *os << c.name; }

class LogoutTest : public ::testing::TestWithParam<LogoutCase> {
 protected:
  HeadlessTest headless;
};

TEST_P(LogoutTest, ElapsedTimeAndDate) {
  const LogoutCase& c = GetParam();
  StartDate = {1994, 3, 5};
  int32_t start = c.start.hour * 3600 + c.start.minute * 60 + c.start.second;
  SetFakeClock(c.endDate, c.end);
  InitScreenTexts();
  DrawFrame();
  DrawStatusLine();
  PushKeyBytes("x\r");  // typed before the screen: dropped
  SetIdleKeySource([] {
    PushKeyBytes("ok\r");
    return true;
  });
  ShowLogout(start);
  EXPECT_EQ(RowTrimmed(3), "ご利用ありがとございました");
  EXPECT_EQ(RowTrimmed(4), "");
  EXPECT_EQ(RowTrimmed(5), c.dateLine);
  EXPECT_EQ(RowTrimmed(7), "＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊＊");
  EXPECT_EQ(RowTrimmed(9), std::string("　ご利用時間は、　 ") + c.elapsed);
  EXPECT_EQ(RowTrimmed(12), "　サービス時間　　：毎日午前０時から翌日午前０時まで");
  EXPECT_EQ(RowTrimmed(14), "　定期ミェンテナンス：毎月第９月曜日午前１時から午前９時まで");
  EXPECT_EQ(RowTrimmed(16), RowTrimmed(7));
  EXPECT_EQ(RowTrimmed(18), "回線を切ってちょー。");
  EXPECT_EQ(RowTrimmed(20).substr(0, 5), "A>CLS");
  EXPECT_EQ(RowText(20, 6, 2), "ok");  // the line typed on the screen is echoed behind the prompt
  EXPECT_NE(Screen().cursorShape, 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, LogoutTest,
                         ::testing::Values(LogoutCase{"TwoMinutes",
                                                      {10, 0, 0, 0},
                                                      {1994, 3, 5},
                                                      {10, 2, 5, 0},
                                                      "2分05秒です",
                                                      "LOG OUT   DATE 94-03-05      TIME 10:02:05"},
                                           LogoutCase{"HalfADay",
                                                      {9, 0, 0, 0},
                                                      {1994, 3, 5},
                                                      {21, 30, 30, 0},
                                                      "750分30秒です",
                                                      "LOG OUT   DATE 94-03-05      TIME 21:30:30"},
                                           LogoutCase{"UnderAMinute",
                                                      {9, 0, 0, 0},
                                                      {1994, 3, 5},
                                                      {9, 0, 7, 0},
                                                      "0分07秒です",
                                                      "LOG OUT   DATE 94-03-05      TIME 09:00:07"},
                                           LogoutCase{"AcrossMidnight",
                                                      {23, 58, 0, 0},
                                                      {1994, 3, 6},
                                                      {0, 3, 9, 0},
                                                      "5分09秒です",
                                                      "LOG OUT   DATE 94-03-06      TIME 00:03:09"}),
                         [](const ::testing::TestParamInfo<LogoutCase>& p) { return std::string(p.param.name); });

TEST(CreditsTest, TheFinalFrame) {
  HeadlessTest headless;
  ShowCredits();
  for (int k = 1; k <= 5; ++k) {
    std::string bytes = ScreenTextSjis(4 + k, 10, 60);
    std::string expected(CreditsBanner[k - 1]);
    for (char& ch : expected) {
      if (ch == '*') ch = static_cast<char>(0x87);
    }
    EXPECT_EQ(bytes, expected) << "row " << 4 + k;
    EXPECT_EQ(RowText(4 + k, 1, 9), std::string(9, ' '));
  }
  EXPECT_TRUE(CellAt(10, 5).graphic);  // block graphics, written with two-byte output off
  EXPECT_EQ(RowText(12, 20, 5), "KUDEL");
  EXPECT_EQ(RowText(13, 30, 8), "ver 1.41");
  EXPECT_NE(RowTrimmed(19), "");
  EXPECT_NE(RowTrimmed(20), "");
  EXPECT_TRUE(Screen().twoByteOutput);
  EXPECT_FALSE(Screen().functionKeyLine);
  EXPECT_NE(Screen().cursorShape, 0);
  EXPECT_GE(DelayMillisAsked(), 1100u);  // the 100 ms and 1000 ms waits
  for (const std::string_view row : CreditsBanner) EXPECT_EQ(row.size(), 60u);
}

}  // namespace

namespace {

// A conversion that fails shows its red message until a key, and then the
// main screen: never the earlier converted file as if it were the result.
TEST_F(MainScreenTest, AFailedConversionShowsWhyAndNoEarlierResult) {
  dir.Write("NAGOYA.DIC", "A;B\r\n");
  dir.Write("DOC.TXT", "text of the document\r\n");
  dir.Write("DOC.KDL", "earlier result\r\n");
  // F3, the third entry (after "..\" and DOC.KDL), F4, a key, the end.
  std::vector<std::string> steps = {"\x06", "\x0c\x0c\r", "\x18", "x", "\x11", "\r", "\r"};
  std::vector<std::string> screens;
  size_t next = 0;
  SetIdleKeySource([&]() {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += RowTrimmed(r) + "\n";
    screens.push_back(all);
    if (next == 2) std::remove(dir.Host("DOC.TXT").c_str());  // gone before F4
    if (next >= steps.size()) return false;
    Type(steps[next++]);
    return true;
  });
  RunKudel({});
  ASSERT_GE(screens.size(), 5u);
  EXPECT_NE(screens[2].find("text of the document"), std::string::npos) << screens[2];
  EXPECT_NE(screens[3].find("入力ファイルなし["), std::string::npos) << screens[3];
  EXPECT_EQ(screens[4].find("入力ファイルなし"), std::string::npos) << screens[4];
  EXPECT_EQ(screens[4].find("earlier result"), std::string::npos) << screens[4];
  EXPECT_EQ(dir.Read("DOC.KDL"), "earlier result\r\n");
}

}  // namespace
