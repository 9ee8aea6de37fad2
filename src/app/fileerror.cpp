/*
 * Appends a formatted error line to a file and shows a failed write on screen.
 */
#include "app/fileerror.h"

#include "convert/errors.h"
#include "text/charset.h"
#include "ui/frame.h"

void ReportFileError(uint8_t code, std::string_view detail, TextFile& file) {
  if (WriteTextBytes(file, FileErrorLine(code, detail, TextLineEnd(file))) != 0) {
    ShowMessage("ファイル書き込みエラーです。 "_sj, kRed);
  }
}
