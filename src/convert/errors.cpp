/*
 * Builds an error line by choosing a message for the code, closing it with the detail and putting
 * the numbered prefix in front.
 */
#include "convert/errors.h"

#include "text/charset.h"
#include "text/text.h"

std::string FileErrorLine(uint8_t code, std::string_view detail, std::string_view lineEnd) {
  std::string message;
  switch (code) {
    case 1: message = "ファイルが見つかりません。["_sj; break;
    case 2: message = "パラメーターが間違っています。["_sj; break;
    case 3: message = "ディスク・アクセスエラーです。"_sj; break;
    case 4: message = "ファイルの新規作成に失敗しました。["_sj; break;
    case 5: message = "ファイルの追加変更に失敗しました。["_sj; break;
    case 6: message = "メモリ不足のため置換されません。["_sj; break;
    case 7: message = "ファイル書き込みエラーです。 ["_sj; break;
    case 8: message = "辞書ファイルが見つかりません。["_sj; break;
    default: message = "想定外エラーです。["_sj; break;
  }
  // Message 3 opens no bracket, so it takes no detail.
  if (code != 3) {
    message += detail;
    message += ']';
    if (code == 6) message += lineEnd;
  }
  message = CutText(message);
  // A one-digit code's prefix takes nine bytes, leaving 246 for the message: a long detail loses
  // its "]" and line end.
  return CutText(" #ERROR" + std::to_string(code) + ":" + message);
}
