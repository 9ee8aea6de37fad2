#include <gtest/gtest.h>

#include <string>

#include "convert/errors.h"
#include "headless.h"

namespace {

struct ErrorCase {
  int code;
  std::string detail;
  std::string expected;  // UTF-8 for the messages
};

TEST(FileErrorLine, ComposesEachCode) {
  const std::vector<ErrorCase> cases = {
      {1, "A.TXT", " #ERROR1:ファイルが見つかりません。[A.TXT]"},
      {2, "X", " #ERROR2:パラメーターが間違っています。[X]"},
      {3, "ignored", " #ERROR3:ディスク・アクセスエラーです。"},
      {4, "B", " #ERROR4:ファイルの新規作成に失敗しました。[B]"},
      {5, "C", " #ERROR5:ファイルの追加変更に失敗しました。[C]"},
      {6, "A=>B", " #ERROR6:メモリ不足のため置換されません。[A=>B]\r\n"},
      {7, "D", " #ERROR7:ファイル書き込みエラーです。 [D]"},
      {8, "NAGOYA.DIC", " #ERROR8:辞書ファイルが見つかりません。[NAGOYA.DIC]"},
      {12, "E", " #ERROR12:想定外エラーです。[E]"},
      {255, "", " #ERROR255:想定外エラーです。[]"},
      {0, "F", " #ERROR0:想定外エラーです。[F]"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FileErrorLine(static_cast<uint8_t>(c.code), c.detail), SJ(c.expected));
  }
}

TEST(FileErrorLine, CutsTheMessageAndThenTheLineAt255Bytes) {
  // Code 8: " #ERROR8:" and a message of 31 bytes leave room for a detail
  // of 214 bytes and the "]"; one byte more pushes the "]" out.
  std::string message = SJ("辞書ファイルが見つかりません。[");
  ASSERT_EQ(message.size(), 31u);
  EXPECT_EQ(FileErrorLine(8, std::string(214, 'd')), " #ERROR8:" + message + std::string(214, 'd') + "]");
  EXPECT_EQ(FileErrorLine(8, std::string(215, 'd')), " #ERROR8:" + message + std::string(215, 'd'));
  EXPECT_EQ(FileErrorLine(8, std::string(300, 'd')).size(), 255u);
  // Code 6 loses its line end when the detail is long.
  std::string six = FileErrorLine(6, std::string(240, 'k'));
  EXPECT_EQ(six.size(), 255u);
  EXPECT_EQ(six.find("\r\n"), std::string::npos);
}

}  // namespace
