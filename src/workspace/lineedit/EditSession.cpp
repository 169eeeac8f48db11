#include "workspace/lineedit/EditSession.h"

#include <algorithm>
#include <string>
#include <utility>

#include "workspace/lineedit/CharWidth.h"

namespace lineedit {

namespace {

// Parameter bytes kept of a key sequence; longer ones match no key.
constexpr std::size_t kLongestSequence = 16;

// How one character of the line is drawn: printable characters as they are,
// C0 controls and DEL in caret form ("^A", "^?"), bytes that are no UTF-8,
// C1 controls and characters that change how the text around them is shown
// (bidi controls, zero width spaces, line separators) as U+FFFD. Nothing
// from the line reaches the terminal as a control byte or reorders it.
enum class Look { Verbatim, Caret, Replacement };

struct Glyph {
  std::size_t length;  // bytes of the line
  int width;           // columns on the screen
  Look look;
};

Glyph glyphAt(std::string_view text, std::size_t pos) {
  const Utf8Char c = decodeUtf8(text, pos);
  if (!c.valid) return {1, 1, Look::Replacement};
  if (c.code < 0x20 || c.code == 0x7F) return {c.length, 2, Look::Caret};
  if (isControl(c.code) || changesLayout(c.code)) return {c.length, 1, Look::Replacement};
  return {c.length, charWidth(c.code), Look::Verbatim};
}

void draw(std::string& out, std::string_view text, std::size_t pos, const Glyph& g) {
  switch (g.look) {
    case Look::Verbatim:
      out.append(text.substr(pos, g.length));
      break;
    case Look::Caret:
      out += '^';
      out += static_cast<char>(text[pos] ^ 0x40);
      break;
    case Look::Replacement:
      out += "\xEF\xBF\xBD";
      break;
  }
}

// A printable character of no width (a combining mark): the cursor never
// stops in front of one, so it belongs to the character before it.
bool joinsPrevious(std::string_view text, std::size_t pos) {
  const Utf8Char c = decodeUtf8(text, pos);
  return c.valid && !isControl(c.code) && !changesLayout(c.code) && charWidth(c.code) == 0;
}

std::size_t nextStop(std::string_view text, std::size_t pos) {
  pos += decodeUtf8(text, pos).length;
  while (pos < text.size() && joinsPrevious(text, pos)) pos += decodeUtf8(text, pos).length;
  return pos;
}

std::size_t previousChar(std::string_view text, std::size_t pos) {
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  const Utf8Char c = decodeUtf8(text, start);
  return c.valid && start + c.length == pos ? start : pos - 1;
}

std::size_t previousStop(std::string_view text, std::size_t pos) {
  do {
    pos = previousChar(text, pos);
  } while (pos > 0 && joinsPrevious(text, pos));
  return pos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// ESC [ n op: a cursor movement by n.
void moveCursor(std::string& out, int n, char op) {
  out += "\x1b[";
  out += std::to_string(n);
  out += op;
}

}  // namespace

EditSession::EditSession(std::string prompt, const History& history, CompletionCallback completion,
                         bool multiLine, Columns columns)
    : prompt_(std::move(prompt)),
      history_(history),
      completion_(completion),
      multiLine_(multiLine),
      columns_(std::move(columns)) {
  // Widths of the prompt's characters; SGR sequences (ESC [ ... m) and other
  // control bytes take no room.
  for (std::size_t i = 0; i < prompt_.size();) {
    if (prompt_[i] == '\x1b' && i + 1 < prompt_.size() && prompt_[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < prompt_.size() && ((prompt_[j] >= '0' && prompt_[j] <= '9') || prompt_[j] == ';' ||
                                    prompt_[j] == ':'))
        ++j;
      if (j < prompt_.size() && prompt_[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    const Utf8Char c = decodeUtf8(prompt_, i);
    const int width = !c.valid ? 1 : isControl(c.code) ? 0 : charWidth(c.code);
    if (width > 0) promptWidths_.push_back(width);
    i += c.length;
  }
  for (int w : promptWidths_) promptWidth_ += w;
}

void EditSession::start() { refresh(); }

std::string EditSession::takeOutput() {
  std::string out;
  out.swap(out_);
  return out;
}

ReadState EditSession::feed(unsigned char b) {
  if (state_ != ReadState::Editing) return state_;
  if (partialLength_ > 0) {
    if ((b & 0xC0) == 0x80) {
      partialChar_ += static_cast<char>(b);
      if (partialChar_.size() < partialLength_) return state_;
      const std::string c = std::move(partialChar_);
      partialChar_.clear();
      partialLength_ = 0;
      const Utf8Char d = decodeUtf8(c, 0);
      if (d.valid && d.length == c.size() && !isControl(d.code)) return key(Key::Insert, c);
      return state_;
    }
    partialChar_.clear();  // a character cut short is dropped
    partialLength_ = 0;
  }
  switch (escape_) {
    case Escape::None:
      break;
    case Escape::Start:
      if (b == '[' || b == 'O') {
        escape_ = b == '[' ? Escape::Csi : Escape::Ss3;
        sequence_.clear();
        return state_;
      }
      escape_ = Escape::None;
      key(Key::Escape);
      break;  // the byte is a key of its own
    case Escape::Csi:
      if (b >= 0x20 && b <= 0x3F) {
        if (sequence_.size() < kLongestSequence) sequence_ += static_cast<char>(b);
        return state_;
      }
      escape_ = Escape::None;
      if (b >= 0x40 && b <= 0x7E) return sequence(b);
      break;  // no sequence after all: it is dropped, the byte stands alone
    case Escape::Ss3:
      escape_ = Escape::None;
      if (b == 'H') return key(Key::Home);
      if (b == 'F') return key(Key::End);
      if (b >= 0x40 && b <= 0x7E) return state_;
      break;
  }
  return byte(b);
}

ReadState EditSession::escapeAlone() {
  if (escape_ == Escape::Start) {
    escape_ = Escape::None;
    key(Key::Escape);
  }
  return state_;
}

ReadState EditSession::byte(unsigned char b) {
  switch (b) {
    case 0x1B: escape_ = Escape::Start; return state_;
    case '\r':
    case '\n': return key(Key::Enter);
    case 0x03: return key(Key::Interrupt);
    case 0x04: return key(Key::CtrlD);
    case 0x08:
    case 0x7F: return key(Key::Backspace);
    case '\t': return key(Key::Tab);
    case 0x01: return key(Key::Home);
    case 0x05: return key(Key::End);
    case 0x02: return key(Key::Left);
    case 0x06: return key(Key::Right);
    case 0x10: return key(Key::Up);
    case 0x0E: return key(Key::Down);
    case 0x15: return key(Key::KillLine);
    case 0x0B: return key(Key::KillToEnd);
    case 0x17: return key(Key::KillWord);
    case 0x0C: return key(Key::ClearScreen);
    default: break;
  }
  if (b < 0x20) return state_;  // other control bytes
  if (b < 0x80) {
    const char c = static_cast<char>(b);
    return key(Key::Insert, std::string_view(&c, 1));
  }
  partialLength_ = utf8SequenceLength(b);
  if (partialLength_ >= 2)
    partialChar_.assign(1, static_cast<char>(b));
  else
    partialLength_ = 0;  // no lead byte: dropped
  return state_;
}

ReadState EditSession::sequence(unsigned char final) {
  if (sequence_.empty()) {
    switch (final) {
      case 'A': return key(Key::Up);
      case 'B': return key(Key::Down);
      case 'C': return key(Key::Right);
      case 'D': return key(Key::Left);
      case 'H': return key(Key::Home);
      case 'F': return key(Key::End);
      default: return state_;
    }
  }
  if (final == '~') {
    if (sequence_ == "1") return key(Key::Home);
    if (sequence_ == "3") return key(Key::Delete);
    if (sequence_ == "4") return key(Key::End);
  }
  return state_;
}

ReadState EditSession::key(Key k, std::string_view text) {
  if (completing_) {
    if (k == Key::Tab) {
      candidate_ = (candidate_ + 1) % (candidates_.size() + 1);
      if (candidate_ == candidates_.size()) out_ += '\a';
      refresh();
      return state_;
    }
    if (k == Key::Escape) {
      stopCompleting(false);
      refresh();
      return state_;
    }
    // Any other key takes the candidate shown and then does what it does.
    stopCompleting(true);
  }
  switch (k) {
    case Key::Insert: insert(text); break;
    case Key::Enter: finish(ReadState::Done); break;
    case Key::Interrupt: finish(ReadState::Quit); break;
    case Key::CtrlD:
      if (line_.empty())
        finish(ReadState::Quit);
      else if (cursor_ < line_.size())
        erase(cursor_, nextStop(line_, cursor_));
      break;
    case Key::Backspace:
      if (cursor_ > 0) erase(previousStop(line_, cursor_), cursor_);
      break;
    case Key::Delete:
      if (cursor_ < line_.size()) erase(cursor_, nextStop(line_, cursor_));
      break;
    case Key::Left:
      if (cursor_ > 0) moveTo(previousStop(line_, cursor_));
      break;
    case Key::Right:
      if (cursor_ < line_.size()) moveTo(nextStop(line_, cursor_));
      break;
    case Key::Home: moveTo(0); break;
    case Key::End: moveTo(line_.size()); break;
    case Key::Up: walkHistory(true); break;
    case Key::Down: walkHistory(false); break;
    case Key::KillLine: erase(0, line_.size()); break;
    case Key::KillToEnd: erase(cursor_, line_.size()); break;
    case Key::KillWord: {
      std::size_t from = cursor_;
      while (from > 0 && isBlank(line_[from - 1])) --from;
      while (from > 0 && !isBlank(line_[from - 1])) --from;
      erase(from, cursor_);
      break;
    }
    case Key::ClearScreen:
      out_ += "\x1b[H\x1b[2J";
      cursorRow_ = 0;
      refresh();
      break;
    case Key::Tab: complete(); break;
    case Key::Escape: break;
  }
  return state_;
}

void EditSession::insert(std::string_view text) {
  const bool atEnd = cursor_ == line_.size();
  line_.insert(cursor_, text);
  cursor_ += text.size();
  if (!(atEnd && appendInPlace(text))) refresh();
}

void EditSession::erase(std::size_t from, std::size_t to) {
  if (from >= to) return;
  line_.erase(from, to - from);
  cursor_ = from;
  refresh();
}

void EditSession::moveTo(std::size_t pos) {
  if (pos == cursor_) return;
  cursor_ = pos;
  refresh();
}

void EditSession::walkHistory(bool older) {
  if (older ? historyPos_ >= history_.size() : historyPos_ == 0) return;
  historyEdits_[historyPos_] = line_;
  historyPos_ = older ? historyPos_ + 1 : historyPos_ - 1;
  const auto edited = historyEdits_.find(historyPos_);
  line_ = edited != historyEdits_.end() ? edited->second : history_.newest(historyPos_ - 1);
  cursor_ = line_.size();
  refresh();
}

void EditSession::complete() {
  std::vector<std::string> found;
  if (completion_) completion_(line_.c_str(), found);
  if (found.empty()) {
    out_ += '\a';
    return;
  }
  candidates_ = std::move(found);
  candidate_ = 0;
  completing_ = true;
  refresh();
}

void EditSession::stopCompleting(bool accept) {
  if (accept && candidate_ < candidates_.size()) {
    line_ = std::move(candidates_[candidate_]);
    cursor_ = line_.size();
  }
  completing_ = false;
  candidates_.clear();
}

void EditSession::finish(ReadState state) {
  state_ = state;
  // Leave the cursor at the start of the row below the text.
  if (multiLine_ && cursorRow_ < end_.row) moveCursor(out_, end_.row - cursorRow_, 'B');
  out_ += multiLine_ && cursorRow_ > end_.row ? "\r" : "\r\n";
}

const std::string& EditSession::shownText() const {
  return completing_ && candidate_ < candidates_.size() ? candidates_[candidate_] : line_;
}

std::size_t EditSession::shownCursor() const {
  return completing_ && candidate_ < candidates_.size() ? candidates_[candidate_].size() : cursor_;
}

int EditSession::columns() const {
  const int cols = columns_ ? columns_() : 0;
  return cols > 0 ? cols : 80;
}

void EditSession::refresh() {
  const int cols = columns();
  if (multiLine_)
    refreshMultiLine(cols);
  else
    refreshSingleLine(cols);
  drawnCols_ = cols;
}

namespace {

// Where a character of w columns leaves the cursor: one that does not fit
// in the row goes to the next one, as the terminal wraps it.
void advance(int& row, int& col, int w, int cols) {
  if (w > 0 && col + w > cols) {
    ++row;
    col = 0;
  }
  col += w;
}

}  // namespace

EditSession::Position EditSession::promptEnd(int cols) const {
  Position p;
  for (int w : promptWidths_) advance(p.row, p.col, w, cols);
  return p;
}

// Redraws from the prompt's row downwards, the text wrapped over as many
// rows as it needs.
void EditSession::refreshMultiLine(int cols) {
  std::string& o = out_;
  if (cursorRow_ > 0) moveCursor(o, cursorRow_, 'A');
  o += "\r\x1b[J";
  o += prompt_;
  const std::string& text = shownText();
  const std::size_t cursor = shownCursor();
  Position p = promptEnd(cols);
  Position at;
  bool cursorSeen = false;
  for (std::size_t i = 0; i < text.size();) {
    const Glyph g = glyphAt(text, i);
    if (!cursorSeen && i >= cursor) {
      at = g.width > 0 && p.col + g.width > cols ? Position{p.row + 1, 0} : p;
      cursorSeen = true;
    }
    advance(p.row, p.col, g.width, cols);
    draw(o, text, i, g);
    i += g.length;
  }
  if (!cursorSeen) at = p;
  if (at.col >= cols) at = {at.row + 1, 0};
  // A text that fills its last row leaves the terminal waiting to wrap: go
  // to the next row, so that the movements below start from a known place.
  Position now = p;
  if (p.col >= cols) {
    o += "\r\n";
    now = {p.row + 1, 0};
  }
  if (now.row > at.row) moveCursor(o, now.row - at.row, 'A');
  o += '\r';
  if (at.col > 0) moveCursor(o, at.col, 'C');
  cursorRow_ = at.row;
  end_ = p;
}

// Redraws the one row: the prompt, then as much of the text as fits, begun
// late enough that the cursor stays on the screen.
void EditSession::refreshSingleLine(int cols) {
  std::string& o = out_;
  const std::string& text = shownText();
  const std::size_t cursor = shownCursor();
  const int room = std::max(1, cols - promptWidth_);
  int before = 0;
  for (std::size_t i = 0; i < cursor && i < text.size();) {
    const Glyph g = glyphAt(text, i);
    before += g.width;
    i += g.length;
  }
  std::size_t first = 0;
  while (before > room - 1 && first < cursor) {
    const Glyph g = glyphAt(text, first);
    before -= g.width;
    first += g.length;
  }
  o += "\r\x1b[0K";
  o += prompt_;
  int used = 0;
  for (std::size_t i = first; i < text.size();) {
    const Glyph g = glyphAt(text, i);
    if (used + g.width > room) break;
    draw(o, text, i, g);
    used += g.width;
    i += g.length;
  }
  o += '\r';
  if (promptWidth_ + before > 0) moveCursor(o, promptWidth_ + before, 'C');
  cursorRow_ = 0;
  end_ = {0, promptWidth_ + used};
  firstShown_ = first;
}

// Typing at the end of a line that stays in its row needs only the
// character itself; anything else is redrawn whole.
bool EditSession::appendInPlace(std::string_view text) {
  const Utf8Char c = decodeUtf8(text, 0);
  const int w = charWidth(c.code);
  if (w <= 0 || completing_) return false;
  const int cols = columns();
  if (cols != drawnCols_ || end_.col + w >= cols || cursorRow_ != end_.row) return false;
  if (!multiLine_ && firstShown_ != 0) return false;
  out_ += text;
  end_.col += w;
  return true;
}

}  // namespace lineedit
