/*
 * Holds the well and the shape table, and tests, draws, locks and clears pieces on them. A piece
 * is passed about as kind, rotation and pivot, and CellsOfPiece turns that into its four cells. A
 * landing runs LockPiece, FindRuns and RemoveRuns in that order, since the runs are read from the
 * board with the piece already in it. BoardCell checks no bounds, so cells must be known to lie in
 * the well before they are locked.
 */
#include "game/game_rules.h"

#include <algorithm>

#include "platform/base/random.h"
#include "platform/screen/vram.h"
#include "text/charset.h"

int8_t GameBoard[kWellColumns][kWellRows];

const ShapeOffset PieceShapeTable[7][4][3] = {
    // 1: the square, the pivot its lower right cell.
    {{{-1, 0}, {0, -1}, {-1, -1}},
     {{-1, 0}, {0, -1}, {-1, -1}},
     {{-1, 0}, {0, -1}, {-1, -1}},
     {{-1, 0}, {0, -1}, {-1, -1}}},
    // 2: the bar of four.
    {{{0, 1}, {0, -1}, {0, 2}}, {{1, 0}, {-1, 0}, {2, 0}}, {{0, 1}, {0, -1}, {0, 2}}, {{1, 0}, {-1, 0}, {2, 0}}},
    // 3: the hook.
    {{{0, 1}, {0, -1}, {-1, 1}}, {{-1, 0}, {1, 0}, {-1, -1}}, {{0, -1}, {1, -1}, {0, 1}}, {{1, 0}, {-1, 0}, {1, 1}}},
    // 4: the mirrored hook.
    {{{0, 1}, {0, -1}, {1, 1}}, {{1, 0}, {-1, 0}, {-1, 1}}, {{0, -1}, {-1, -1}, {0, 1}}, {{1, -1}, {1, 0}, {-1, 0}}},
    // 5: the zigzag.
    {{{-1, 0}, {0, -1}, {-1, 1}},
     {{0, -1}, {-1, -1}, {1, 0}},
     {{-1, 0}, {0, -1}, {-1, 1}},
     {{0, -1}, {-1, -1}, {1, 0}}},
    // 6: the mirrored zigzag.
    {{{1, 0}, {0, -1}, {1, 1}}, {{0, -1}, {-1, 0}, {1, -1}}, {{1, 0}, {0, -1}, {1, 1}}, {{0, -1}, {-1, 0}, {1, -1}}},
    // 7: the tee, its stem up, right, down, left.
    {{{-1, 0}, {1, 0}, {0, -1}}, {{0, 1}, {1, 0}, {0, -1}}, {{0, 1}, {1, 0}, {-1, 0}}, {{0, 1}, {-1, 0}, {0, -1}}},
};

// Row 2 is the highest pivot row PieceFits accepts; no shape reaches more than one row above its
// pivot, so a new piece starts at row 1 or lower.
const SpawnPosition SpawnTable[7] = {{6, 2}, {5, 2}, {6, 2}, {5, 2}, {6, 2}, {5, 2}, {5, 2}};

namespace {

constexpr std::string_view kCellGlyph = "□"_sj;
constexpr std::string_view kEmptyGlyph = "　"_sj;

void WriteBoardGlyph(int column, int row, std::string_view glyph) {
  MoveCursor(BoardScreenColumn(column), BoardScreenRow(row));
  WriteText(glyph);
}

}  // namespace

void ClearBoard() {
  for (auto& column : GameBoard) std::fill(std::begin(column), std::end(column), int8_t{0});
}

PieceCells CellsOfPiece(int kind, int rotation, int column, int row) {
  PieceCells cells{};
  cells.column[0] = column;
  cells.row[0] = row;
  const ShapeOffset* offsets = PieceShapeTable[kind - 1][rotation - 1];
  for (int i = 0; i < 3; ++i) {
    cells.column[i + 1] = column + offsets[i].dx;
    cells.row[i + 1] = row + offsets[i].dy;
  }
  return cells;
}

bool PieceFits(int kind, int rotation, int column, int row) {
  if (row < 2 || row > kWellRows) return false;
  PieceCells cells = CellsOfPiece(kind, rotation, column, row);
  for (int i = 0; i < 4; ++i) {
    int c = cells.column[i];
    int r = cells.row[i];
    // Must come before the board is read, because BoardCell would index outside the array.
    if (c < 1 || c > kWellColumns || r < 1 || r > kWellRows) return false;
    if (BoardCell(c, r) != 0) return false;
  }
  return true;
}

PieceChoice DrawRandomPiece() {
  PieceChoice p{};
  unsigned kind = Random(8) + 1;
  p.kind = static_cast<uint8_t>(kind == 8 ? 7 : kind);
  p.rotation = static_cast<uint8_t>(Random(4) + 1);
  // Draws 1-7 are the style itself and 8-14 become 0.
  unsigned t = Random(14) + 1;
  p.style = static_cast<uint8_t>(t <= 7 ? t : 0);
  return p;
}

void DrawPiece(int kind, int rotation, int column, int row) {
  SetTextColor(kind);
  PieceCells cells = CellsOfPiece(kind, rotation, column, row);
  for (int i = 0; i < 4; ++i) WriteBoardGlyph(cells.column[i], cells.row[i], kCellGlyph);
  SetTextColor(7);
}

void ErasePiece(int kind, int rotation, int column, int row) {
  PieceCells cells = CellsOfPiece(kind, rotation, column, row);
  for (int i = 0; i < 4; ++i) WriteBoardGlyph(cells.column[i], cells.row[i], kEmptyGlyph);
}

void LockPiece(int kind, int rotation, int column, int row) {
  DrawPiece(kind, rotation, column, row);
  PieceCells cells = CellsOfPiece(kind, rotation, column, row);
  for (int i = 0; i < 4; ++i) BoardCell(cells.column[i], cells.row[i]) = static_cast<int8_t>(kind);
}

bool RowIsFull(int row) {
  for (int c = 1; c <= kWellColumns; ++c) {
    if (BoardCell(c, row) == 0) return false;
  }
  return true;
}

RunList FindRuns(int kind, int rotation, int /*column*/, int row) {
  int lowest = row;
  for (const ShapeOffset& o : PieceShapeTable[kind - 1][rotation - 1]) lowest = std::max(lowest, row + o.dy);
  RunList list;
  int r = lowest;
  // Six rows hold at most three separate runs (say 20, 18 and 16), which is the size of the list;
  // a taller window would overrun it.
  int top = std::max(1, lowest - 5);
  while (r >= top) {
    if (!RowIsFull(r)) {
      --r;
      continue;
    }
    Run run{static_cast<int8_t>(r), 0};
    while (r >= top && RowIsFull(r)) {
      ++run.length;
      --r;
    }
    list.runs[list.count++] = run;
  }
  return list;
}

void RemoveRuns(const RunList& runs, int style, int pivotColumn) {
  // The topmost run goes first because a removal moves just the rows above it. With runs at 18 and
  // 20, closing 18 leaves row 20 in place; closing 20 first would move the other run to 19.
  for (int k = runs.count - 1; k >= 0; --k) {
    int lowest = runs.runs[k].lowestRow;
    int length = runs.runs[k].length;
    if (style == 1) {
      for (int c = 1; c <= kWellColumns; ++c) {
        if (c != pivotColumn) BoardCell(c, lowest) = 0;
      }
    } else {
      for (int c = 1; c <= kWellColumns; ++c) {
        // Goes upward so that a row is copied before it is overwritten. For lowest 20 and length
        // 2, row 20 takes row 18 and so on until row 3 takes row 1; rows 1 and 2 are then emptied.
        for (int r = lowest; r > length; --r) BoardCell(c, r) = BoardCell(c, r - length);
        for (int r = 1; r <= length; ++r) BoardCell(c, r) = 0;
      }
    }
    for (int r = lowest; r >= 1; --r) {
      for (int c = 1; c <= kWellColumns; ++c) {
        int8_t cell = BoardCell(c, r);
        SetTextColor(cell != 0 ? cell : 7);
        WriteBoardGlyph(c, r, cell != 0 ? kCellGlyph : kEmptyGlyph);
      }
    }
  }
  SetTextColor(7);
}

int SumoPush(int kind, int rotation, int column, int row) {
  PieceCells cells = CellsOfPiece(kind, rotation, column, row);
  int left = cells.column[0], right = cells.column[0];
  int top = cells.row[0], bottom = cells.row[0];
  for (int i = 1; i < 4; ++i) {
    left = std::min(left, cells.column[i]);
    right = std::max(right, cells.column[i]);
    top = std::min(top, cells.row[i]);
    bottom = std::max(bottom, cells.row[i]);
  }
  if (bottom < kWellRows) {
    for (int r = kWellRows; r >= top; --r) {
      for (int c = left; c <= right; ++c) {
        BoardCell(c, r) = 0;
        WriteBoardGlyph(c, r, "  ");
      }
    }
  }
  // With the pivot at row 10 and the lowest cell at 12 this gives 18, which puts that cell on row
  // 20. A piece already on the floor keeps its row.
  return row + kWellRows - bottom;
}

void WobbleMove(int kind, int& rotation, int& column, int row) {
  // The draw becomes -1, 0 or 1. At column 1 a -1 is clamped back to 1, so the piece turns instead
  // of shifting.
  int shifted = column + static_cast<int>(Random(3)) - 1;
  shifted = std::clamp(shifted, 1, kWellColumns);
  int turned = shifted == column ? NextRotation(rotation) : rotation;
  if (PieceFits(kind, turned, shifted, row)) {
    rotation = turned;
    column = shifted;
  }
}
