// The well, the seven pieces with their rotations and styles, and the rules
// that move, lock and clear them; with where they stand on the text screen.
#pragma once

#include <cstdint>

constexpr int kWellColumns = 10;
constexpr int kWellRows = 20;

// The well, column by column (each of its 20 rows): 0 empty, 1-7 the kind of
// the piece that filled the cell (also its colour). Column 1 is the left,
// row 1 the top and row 20 the bottom row.
extern int8_t GameBoard[kWellColumns][kWellRows];
// The cell at column 1-10, row 1-20.
inline int8_t& BoardCell(int column, int row) { return GameBoard[column - 1][row - 1]; }
void ClearBoard();

// A cell of a piece relative to its pivot: dx to the right, dy downward.
struct ShapeOffset {
  int16_t dx;
  int16_t dy;
};
// For each kind 1-7 and rotation 1-4 (at [kind - 1][rotation - 1]), the three
// cells beside the pivot.
extern const ShapeOffset PieceShapeTable[7][4][3];
// The pivot of a piece that starts, by kind (at [kind - 1]).
struct SpawnPosition {
  int8_t column;
  int8_t row;
};
extern const SpawnPosition SpawnTable[7];

// The four cells of a piece (the pivot first).
struct PieceCells {
  int column[4];
  int row[4];
};
PieceCells CellsOfPiece(int kind, int rotation, int column, int row);
// The rotation state after a quarter turn: 1, 2, 3, 4, then 1 again.
inline int NextRotation(int rotation) { return rotation % 4 + 1; }

// A piece fits when its pivot row is 2-20 and all four cells are inside the
// well and empty.
bool PieceFits(int kind, int rotation, int column, int row);

// A new piece: kind 1-7 (7 twice as often), rotation 1-4, style 0-7 (0 half
// of the time); three random numbers in that order.
struct PieceChoice {
  uint8_t kind;
  uint8_t rotation;
  uint8_t style;
};
PieceChoice DrawRandomPiece();

// Screen positions of the well's cells: every cell is two columns wide.
constexpr int BoardScreenColumn(int column) { return 2 * column + 29; }
constexpr int BoardScreenRow(int row) { return row + 3; }

// The piece's four cells as "□" in the kind's colour; leaves colour 7.
void DrawPiece(int kind, int rotation, int column, int row);
// The four cells as the full-width blank; the colour is left as it is.
void ErasePiece(int kind, int rotation, int column, int row);
// DrawPiece, then the kind into the four board cells.
void LockPiece(int kind, int rotation, int column, int row);
bool RowIsFull(int row);

// Adjacent full rows, by their lowest row and how many they are.
struct Run {
  int8_t lowestRow;
  int8_t length;
};
// The runs of a landing, the lowest first (at most three in a six-row scan).
struct RunList {
  int count = 0;
  Run runs[3] = {};
};
// The runs among the six rows from the locked piece's lowest cell upward.
RunList FindRuns(int kind, int rotation, int column, int row);
// Removes the runs (the topmost first) and redraws the rows above them. A
// style-1 piece only empties the lowest row of each run but for its pivot
// column, and nothing moves.
void RemoveRuns(const RunList& runs, int style, int pivotColumn);

// The sumo's landing: when the piece's lowest cell is above row 20, every
// cell of the columns under the piece's box from its top row to the floor is
// emptied, on the board and on screen. Returns the pivot row at which the
// piece stands on the floor.
int SumoPush(int kind, int rotation, int column, int row);
// The wobbly piece's own move: one column left or right, or (when the shift
// is none or held at a wall) a turn; taken only when the piece fits so.
void WobbleMove(int kind, int& rotation, int& column, int row);
