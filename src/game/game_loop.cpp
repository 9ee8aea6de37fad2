#include "game/game_loop.h"

#include <algorithm>

#include "game/game_rules.h"
#include "game/game_screen.h"
#include "platform/base/random.h"
#include "platform/delay.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/state.h"

namespace {

// What a key of a pass did to the piece.
enum class KeyEffect { None, Landed, Quit };

constexpr int kLinesToWin = 50;
constexpr uint16_t kLazyPause = 100;

void FlushKeys() {
  while (PollKey() != 0) {
  }
}

bool CurrentFits(int rotation, int column, int row) { return PieceFits(CurrentPiece.kind, rotation, column, row); }

void EraseCurrent() { ErasePiece(CurrentPiece.kind, CurrentPiece.rotation, CurrentPiece.column, CurrentPiece.row); }

void DrawCurrent() { DrawPiece(CurrentPiece.kind, CurrentPiece.rotation, CurrentPiece.column, CurrentPiece.row); }

// Turns or shifts the piece when it fits in its new state.
void MoveCurrent(int rotation, int column) {
  if (!CurrentFits(rotation, column, CurrentPiece.row)) return;
  EraseCurrent();
  CurrentPiece.rotation = static_cast<uint8_t>(rotation);
  CurrentPiece.column = static_cast<int8_t>(column);
  DrawCurrent();
}

// The score is a 16-bit number that stops at its limits instead of
// turning over.
void AddPoints(int points) { Stats.score = static_cast<int16_t>(std::clamp(Stats.score + points, -32768, 32767)); }

// A move by rows that scores: the piece goes down (or, for the reverse
// thrust, up) one row when it fits.
bool ShiftCurrentRows(int rows, int points) {
  if (!CurrentFits(CurrentPiece.rotation, CurrentPiece.column, CurrentPiece.row + rows)) return false;
  EraseCurrent();
  CurrentPiece.row = static_cast<int8_t>(CurrentPiece.row + rows);
  AddPoints(points);
  ShowScore(Stats);
  DrawCurrent();
  return true;
}

KeyEffect HardDrop() {
  for (;;) {
    if (!ShiftCurrentRows(1, 2)) return KeyEffect::Landed;
    // A key stops the drop where it is, and has no other effect.
    if (PollKey() != 0) return KeyEffect::None;
  }
}

void TogglePreview() {
  PreviewShown = !PreviewShown;
  if (PreviewShown) {
    DrawPreview(NextPiece.kind, NextPiece.rotation);
  } else {
    ErasePreview(NextPiece.kind, NextPiece.rotation);
  }
}

KeyEffect ActOnKey(uint8_t key) {
  const FallingPiece& p = CurrentPiece;
  switch (key) {
    case '5':
    case kKeyReturn:
      if (p.style != 3) MoveCurrent(NextRotation(p.rotation), p.column);
      break;
    case '2':
    case kKeyDown:  // and INS
      ShiftCurrentRows(1, 1);
      break;
    case '6':
    case kKeyRight:
      if (p.style != 6) MoveCurrent(p.rotation, p.column + 1);
      break;
    case '4':
    case kKeyLeft:  // and HELP
      if (p.style != 6) MoveCurrent(p.rotation, p.column - 1);
      break;
    case '8':
    case kKeyUp:  // and DEL
      if (p.style == 2) ShiftCurrentRows(-1, -2);
      break;
    case ' ':
    case '0': return HardDrop();
    case '1':
    case '3':
    case kKeyTab: PauseGame(); break;
    case '7':
    case '9': TogglePreview(); break;
    case kKeyEscape: return KeyEffect::Quit;
    default: break;
  }
  return KeyEffect::None;
}

void AwardRun(const Run& run) {
  int n = run.length;
  int points = 10 * n * n;
  ShowRunShout(n, run.lowestRow, points);
  AddPoints(points);
  Stats.lines = static_cast<int16_t>(Stats.lines + n);
  int16_t* counters[] = {&Stats.solo, &Stats.duo, &Stats.trio, &Stats.cuarteto};
  // Longer runs (only with rows left standing by the dregs) count as four.
  int16_t& counter = *counters[std::min(n, 4) - 1];
  counter = static_cast<int16_t>(counter + 1);
  ShowScore(Stats);
  ShowLineCounters(Stats);
}

// Puts the current piece at its start and shows what comes with it.
void StartPiece() {
  const SpawnPosition& spawn = SpawnTable[CurrentPiece.kind - 1];
  CurrentPiece.column = spawn.column;
  CurrentPiece.row = spawn.row;
  PieceChoice next = DrawRandomPiece();
  NextPiece = {next.kind, next.rotation, next.style, 0, 0};
  if (CurrentPiece.style == 0) {
    ShowRandomComment();
  } else {
    ShowStyleMessage(CurrentPiece.style);
  }
  if (PreviewShown) {
    ErasePreview(CurrentPiece.kind, CurrentPiece.rotation);
    DrawPreview(NextPiece.kind, NextPiece.rotation);
  }
  PassCounter = 0;
  if (LastKey != 0) FlushKeys();
  DrawCurrent();
  GameOverFlag = !CurrentFits(CurrentPiece.rotation, CurrentPiece.column, CurrentPiece.row);
}

// The units of the console's pause of n.
unsigned PauseUnits(uint16_t n) { return n / 76u; }

// The end of a pass: the wait for the next one. The passes ahead that do
// nothing unless a key comes (every pass before the next gravity step, and
// for the wobbler every pass before the one whose draw makes it wobble) are
// slept through at once, and what they would have done is done in one go:
// their count, their draws of the generator, their look at the keyboard
// that found nothing, and the style and speed shown again.
void EndPass() {
  const FallingPiece& p = CurrentPiece;
  // The counter goes up by one a pass (as a 16-bit number) until it equals
  // FallDelay. A piece that does not fit lands at the next pass.
  uint32_t quiet = 0;
  if (CurrentFits(p.rotation, p.column, p.row)) quiet = static_cast<uint16_t>(FallDelay - PassCounter);
  RandomState draws = SaveRandomState();
  if (p.style == 5) {
    for (uint32_t k = 0; k < quiet; ++k) {
      if (Random(100) == 0) {
        quiet = k;
        break;
      }
    }
    RestoreRandomState(draws);
  }
  // A pass looks at the keyboard after its pauses and waits one unit more.
  unsigned look = (p.style == 7 ? PauseUnits(kLazyPause) : 0) + PauseUnits(static_cast<uint16_t>(GameDelay));
  uint32_t gone = PaceWaitThroughQuietPasses(1, 1 + look, look, quiet);
  if (gone == 0) return;
  ShowStyleAndDelay(p.style, FallDelay);
  if (p.style == 5) {
    for (uint32_t k = 0; k < gone; ++k) Random(100);
  }
  GamePassCount += gone;
  PassCounter = static_cast<int16_t>(PassCounter + static_cast<int>(gone));
  LastKey = 0;
}

}  // namespace

void GamePause(uint16_t n) {
  unsigned units = PauseUnits(n);
  if (units > 0) PaceWait(units);
}

void NewGameState() {
  Randomize();
  ClearBoard();
  PreviewShown = true;
  Stats = GameStats{};
}

int16_t NextFallDelay(int16_t fallDelay) {
  int next = fallDelay > 80 ? fallDelay - 20 : fallDelay - 1;
  if (next <= 40) next = 1000;
  return static_cast<int16_t>(next);
}

PassEnd RunPasses() {
  FallingPiece& p = CurrentPiece;
  for (;;) {
    WaitUntilScreenFits();
    if (!CurrentFits(p.rotation, p.column, p.row)) return PassEnd::Landed;
    ShowStyleAndDelay(p.style, FallDelay);
    if (p.style == 5 && Random(100) == 0) {
      EraseCurrent();
      int rotation = p.rotation;
      int column = p.column;
      WobbleMove(p.kind, rotation, column, p.row);
      p.rotation = static_cast<uint8_t>(rotation);
      p.column = static_cast<int8_t>(column);
      DrawCurrent();
    }
    if (p.style == 7) GamePause(kLazyPause);
    if (PassCounter == FallDelay) {
      PassCounter = 0;
      if (!CurrentFits(p.rotation, p.column, p.row + 1)) return PassEnd::Landed;
      EraseCurrent();
      p.row = static_cast<int8_t>(p.row + 1);
      DrawCurrent();
    }
    if (GameDelay != 0) GamePause(static_cast<uint16_t>(GameDelay));
    ++GamePassCount;
    LastKey = PollKey();
    if (LastKey != 0) {
      KeyEffect effect = ActOnKey(LastKey);
      if (effect == KeyEffect::Landed) return PassEnd::Landed;
      if (effect == KeyEffect::Quit) return PassEnd::Quit;
    }
    PassCounter = static_cast<int16_t>(PassCounter + 1);
    EndPass();
  }
}

bool LandPiece() {
  FallingPiece& p = CurrentPiece;
  if (p.style == 4) {
    ClearGameMessages();
    ShowGameMessage(kSumoCry);
    int row = SumoPush(p.kind, p.rotation, p.column, p.row);
    ShowGameMessage(kSumoCry);
    Delay(kSumoPauseMs);
    EraseCurrent();
    p.row = static_cast<int8_t>(row);
    DrawCurrent();
  }
  LockPiece(p.kind, p.rotation, p.column, p.row);
  RunList runs = FindRuns(p.kind, p.rotation, p.column, p.row);
  // Every award is made before any row moves, so that each shout stands
  // over its own rows.
  for (int k = runs.count - 1; k >= 0; --k) AwardRun(runs.runs[k]);
  RemoveRuns(runs, p.style, p.column);
  ShowScore(Stats);
  if (Stats.lines >= kLinesToWin) {
    Congratulate();
    return true;
  }
  return false;
}

void RunGame() {
  NewGameState();
  GameOverFlag = false;
  FallDelay = 1000;
  LastKey = 0;
  GamePassCount = 0;
  DrawGameScreen();
  PieceChoice first = DrawRandomPiece();
  CurrentPiece = {first.kind, first.rotation, first.style, 0, 0};
  for (;;) {
    StartPiece();
    if (RunPasses() == PassEnd::Quit) return;
    if (LandPiece()) return;
    CurrentPiece = NextPiece;
    FallDelay = NextFallDelay(FallDelay);
    if (GameOverFlag) {
      GameOverSweep();
      return;
    }
  }
}

void PlayGame() {
  FlushKeys();
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  CursorOff();
  RunGame();
}
