#pragma once
// The editing core of the line editor: one read of one line, fed the bytes
// that arrive from the terminal one at a time. It never touches a terminal
// itself; what it would show is collected as bytes (takeOutput), so it runs
// the same under a test as behind a real terminal.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/lineedit/History.h"

namespace lineedit {

// Gets the line typed so far and appends whole-line candidates.
using CompletionCallback = void (*)(const char*, std::vector<std::string>&);

enum class ReadState { Editing, Done, Quit };

class EditSession {
 public:
  // Width of the terminal in columns, asked at every redraw.
  using Columns = std::function<int()>;

  EditSession(std::string prompt, const History& history, CompletionCallback completion,
              bool multiLine, Columns columns);

  // Shows the prompt.
  void start();

  // Takes the next input byte. An exception of the completion callback
  // passes out of here with the line as it was.
  ReadState feed(unsigned char byte);

  // True when the last byte was an ESC that may still begin a key sequence;
  // escapeAlone() then takes it as the Esc key by itself (the caller decides
  // after a short wait for the byte that follows).
  bool escapePending() const noexcept { return escape_ == Escape::Start; }
  ReadState escapeAlone();

  ReadState state() const noexcept { return state_; }
  // The line being edited; after Done, the line read.
  const std::string& line() const noexcept { return line_; }

  // The bytes to write to the terminal since the last call.
  std::string takeOutput();

 private:
  enum class Key {
    Insert, Enter, Interrupt, CtrlD, Backspace, Delete, Left, Right, Home, End, Up, Down,
    KillLine, KillToEnd, KillWord, ClearScreen, Tab, Escape
  };
  enum class Escape { None, Start, Csi, Ss3 };

  struct Position {
    int row = 0;
    int col = 0;
  };

  ReadState byte(unsigned char byte);
  ReadState sequence(unsigned char final);
  ReadState key(Key key, std::string_view text = {});

  void insert(std::string_view text);
  void erase(std::size_t from, std::size_t to);
  void moveTo(std::size_t pos);
  void walkHistory(bool older);
  void complete();
  void stopCompleting(bool accept);
  void finish(ReadState state);

  const std::string& shownText() const;
  std::size_t shownCursor() const;
  int columns() const;
  void refresh();
  void refreshMultiLine(int cols);
  void refreshSingleLine(int cols);
  Position promptEnd(int cols) const;
  bool appendInPlace(std::string_view text);

  std::string prompt_;
  std::vector<int> promptWidths_;  // columns of the prompt's characters
  int promptWidth_ = 0;
  const History& history_;
  CompletionCallback completion_;
  bool multiLine_;
  Columns columns_;

  std::string line_;
  std::size_t cursor_ = 0;
  ReadState state_ = ReadState::Editing;
  std::string out_;

  // Input decoding: a key sequence after ESC, a UTF-8 character in parts.
  Escape escape_ = Escape::None;
  std::string sequence_;
  std::string partialChar_;
  std::size_t partialLength_ = 0;

  // History walk: 0 is the line being typed, k the k-th newest entry. Edits
  // made while walking are kept here for this read only.
  std::size_t historyPos_ = 0;
  std::map<std::size_t, std::string> historyEdits_;

  // Completion: the candidates, and which one is shown (candidates_.size()
  // shows the line as typed).
  bool completing_ = false;
  std::vector<std::string> candidates_;
  std::size_t candidate_ = 0;

  // What the last redraw left on the screen: the cursor's row below the
  // prompt's first row, where the text ended (col may equal the width: the
  // terminal then waits to wrap), the width used and the first character
  // shown in single-line mode.
  int cursorRow_ = 0;
  Position end_;
  int drawnCols_ = 0;
  std::size_t firstShown_ = 0;
};

}  // namespace lineedit
