// The line editor's editing core, fed key bytes as a terminal would send
// them; what it writes is played on a small model of a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/lineedit/CharWidth.h"
#include "workspace/lineedit/EditSession.h"
#include "workspace/lineedit/History.h"

namespace {

using lineedit::EditSession;
using lineedit::History;
using lineedit::ReadState;
using namespace std::string_literals;

// Screen treats SGR sequences as zero width, so each screen row begins with the six visible prompt
// characters.
const std::string kPrompt = "\x1b[32mQIRO\x1b[0m: ";  // the shell's prompt, 6 columns

// Cursor keys as a terminal sends them in normal mode: CSI followed by a letter, or CSI 3 ~ for
// Delete.
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kDelete = "\x1b[3~";

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Enough of a terminal to follow the editor: printable characters with their
// widths and the wrap of the last column, CR, LF (scrolling at the bottom),
// the bell, cursor movement, erasing and SGR. Any other byte or sequence
// fails the test: the editor must not write it.
class Screen {
 public:
  explicit Screen(int cols, int rows = 24) : cols_(cols), rows_(rows) { clear(); }

  // Bytes are taken one at a time: ESC starts a CSI sequence, CR, LF and BEL act, any other C0
  // control or DEL fails the test, and everything else is decoded as UTF-8 and drawn at its width.
  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = sequence(bytes, i);
      } else if (b == '\r') {
        // CR also cancels a pending wrap, so the next character stays on this row.
        col = 0, wrapPending_ = false, ++i;
      } else if (b == '\n') {
        lineFeed(), wrapPending_ = false, ++i;
      } else if (b == '\a') {
        ++bells, ++i;
      } else if (b < 0x20 || b == 0x7f) {
        ADD_FAILURE() << "control byte " << int(b) << " written";
        ++i;
      } else {
        // An invalid sequence decodes to length 1, so the loop still advances one byte after
        // reporting it.
        const lineedit::Utf8Char c = lineedit::decodeUtf8(bytes, i);
        EXPECT_TRUE(c.valid) << "invalid UTF-8 written at " << i;
        put(std::string(bytes.substr(i, c.length)), lineedit::charWidth(c.code));
        i += c.length;
      }
    }
  }

  // A row's text, blanks at its end cut.
  std::string text(int r) const {
    std::string out;
    // The right half of a wide character is an empty cell and adds nothing. A row of blanks gives
    // find_last_not_of == npos, and npos + 1 wraps to 0, leaving "".
    for (const auto& cell : cells_[r]) out += cell.empty() ? "" : cell;
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }

  // The terminal gets narrower or wider; rows are cut, not wrapped again.
  void resize(int cols) {
    cols_ = cols;
    for (auto& r : cells_) r.resize(cols, " ");
    // The cursor is clamped into the new width; a pending wrap is left as it was.
    col = std::min(col, cols - 1);
  }

  // Public so the tests can read the cursor position and count the bells rung.
  int row = 0, col = 0, bells = 0;

 private:
  void clear() { cells_.assign(rows_, std::vector<std::string>(cols_, " ")); }

  // At the bottom row a line feed scrolls: the top row is dropped and a blank one appended, and
  // the row index stays put.
  void lineFeed() {
    if (row + 1 < rows_) {
      ++row;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(cols_, " ");
  }

  // Width 0 attaches the mark to the previous cell, or to the last column while a wrap is pending.
  // A wide character that would start in the last column wraps first: at 80 columns with col 79 it
  // goes to the next row and covers cells 0 and 1.
  void put(const std::string& ch, int width) {
    if (width == 0) {
      const int at = col > 0 ? col - 1 : 0;
      cells_[row][wrapPending_ ? cols_ - 1 : at] += ch;
      return;
    }
    if (wrapPending_ || (width == 2 && col == cols_ - 1)) {
      col = 0;
      lineFeed();
      wrapPending_ = false;
    }
    cells_[row][col] = ch;
    // The right half is marked "" so text() does not add a blank inside the character.
    if (width == 2) cells_[row][col + 1] = "";
    col += width;
    // Deferred wrap as real terminals do it: writing at col 79 of 80 leaves the cursor on 79 with
    // a wrap pending, and only the next printable character moves to a new row.
    if (col >= cols_) col = cols_ - 1, wrapPending_ = true;
  }

  // Only CSI is accepted: ESC [, then digits and semicolons, then one final byte. An SS3 or bare
  // ESC in the output fails the test.
  std::size_t sequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "escape without [";
      return i + 1;
    }
    std::size_t j = i + 2;
    // Parameters start as {0} and each ';' opens a new one; a missing count becomes 1 through
    // max(1, ...).
    std::vector<int> args{0};
    for (; j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'); ++j) {
      if (bytes[j] == ';')
        args.push_back(0);
      else
        args.back() = args.back() * 10 + (bytes[j] - '0');
    }
    if (j >= bytes.size()) {
      ADD_FAILURE() << "cut escape sequence";
      return j;
    }
    const int n = std::max(1, args[0]);
    // Any sequence cancels a pending wrap, as cursor movement does on a terminal.
    wrapPending_ = false;
    switch (bytes[j]) {
      case 'A': row = std::max(0, row - n); break;
      case 'B': row = std::min(rows_ - 1, row + n); break;
      case 'C': col = std::min(cols_ - 1, col + n); break;
      case 'D': col = std::max(0, col - n); break;
      // Parameters are 1-based: ESC[3;5H puts the cursor on row 2, col 4, and a bare ESC[H homes
      // it.
      case 'H': row = std::max(1, args[0]) - 1, col = args.size() > 1 ? std::max(1, args[1]) - 1 : 0; break;
      case 'J':
        if (args[0] == 2) {
          clear();
        } else {
          // Only mode 0 (cursor to end) is expected apart from the full clear ESC[2J.
          EXPECT_EQ(args[0], 0);
          for (int c = col; c < cols_; ++c) cells_[row][c] = " ";
          for (int r = row + 1; r < rows_; ++r) cells_[r].assign(cols_, " ");
        }
        break;
      case 'K':
        EXPECT_EQ(args[0], 0);
        for (int c = col; c < cols_; ++c) cells_[row][c] = " ";
        break;
      case 'm': break;
      default: ADD_FAILURE() << "unknown sequence ending in " << bytes[j];
    }
    return j + 1;
  }

  int cols_, rows_;
  bool wrapPending_ = false;
  // One string per cell, so combining marks can be appended to the cell they follow.
  std::vector<std::vector<std::string>> cells_;
};

// Candidates of the completion callbacks below.
std::vector<std::string> offered;

// Tests set offered before creating a Read; each Tab then gets a copy of it.
void offer(const char*, std::vector<std::string>& out) { out = offered; }

void refuse(const char* line, std::vector<std::string>&) {
  // The exception carries the line, and a test checks that it passes out through feed.
  throw std::runtime_error(std::string("no completion for ") + line);
}

// One read: the keys fed byte by byte, the output played on a screen.
struct Read {
  explicit Read(const History& history, bool multiLine = true, int cols = 80,
                lineedit::CompletionCallback completion = offer)
      : screen(cols), session(kPrompt, history, completion, multiLine, [this] { return width; }),
        width(cols) {
    // start runs in the body because width is declared after session and is only set once all
    // members are built.
    session.start();
    show();
  }

  Read& keys(std::string_view bytes) {
    // Every byte is fed separately, as from a terminal; the output is collected once afterwards.
    for (char b : bytes) session.feed(static_cast<unsigned char>(b));
    show();
    return *this;
  }

  void show() {
    // written keeps all output ever produced, so tests can look for sequences that the screen
    // model does not keep.
    const std::string out = session.takeOutput();
    written += out;
    screen.write(out);
  }

  Screen screen;
  EditSession session;
  int width;
  std::string written;
};

const History& noHistory() {
  // One shared empty history for reads that need none.
  static const History empty;
  return empty;
}

History threeEntries() {
  History h;
  // Added oldest first, so Up recalls "three" first.
  for (const char* line : {"one", "two", "three"}) h.add(line);
  return h;
}

TEST(LineEditKeys, ResultingLineOrQuit) {
  struct Case {
    const char* name;
    std::string keys;
    ReadState state;
    std::string line;
  };
  // A control key is its letter's code minus 0x40; for example Ctrl-K is 0x0b.
  const std::string ctrlA = "\x01", ctrlB = "\x02", ctrlD = "\x04", ctrlE = "\x05", ctrlF = "\x06";
  const std::string ctrlK = "\x0b", ctrlU = "\x15", ctrlW = "\x17";
  // Each case starts a fresh read with no history. The cut-sequence case ends at the CR inside it,
  // so the b that follows is never read.
  const Case cases[] = {
      {"Enter (CR) ends the line", "abc\r", ReadState::Done, "abc"},
      {"LF ends it too", "abc\n", ReadState::Done, "abc"},
      {"insert before the cursor", "abc" + kLeft + kLeft + "X\r", ReadState::Done, "aXbc"},
      {"Ctrl-B and Ctrl-F move", "abc" + ctrlB + ctrlB + ctrlF + "X\r", ReadState::Done, "abXc"},
      {"Right stops at the end", "ab" + kRight + kRight + "c\r", ReadState::Done, "abc"},
      {"Backspace (DEL)", "abc\x7f\r", ReadState::Done, "ab"},
      {"Backspace (Ctrl-H) in the middle", "abc" + kLeft + "\x08\r", ReadState::Done, "ac"},
      {"Backspace at column 0 changes nothing", "ab" + kHome + "\x7f\r", ReadState::Done, "ab"},
      {"Home ESC[H", "bc" + kHome + "a\r", ReadState::Done, "abc"},
      {"Home ESC[1~", "bc\x1b[1~a\r", ReadState::Done, "abc"},
      {"Home ESC OH", "bc\x1bOHa\r", ReadState::Done, "abc"},
      {"Home Ctrl-A", "bc" + ctrlA + "a\r", ReadState::Done, "abc"},
      {"End ESC[F", "ab" + kHome + kEnd + "c\r", ReadState::Done, "abc"},
      {"End ESC[4~", "ab" + kHome + "\x1b[4~c\r", ReadState::Done, "abc"},
      {"End ESC OF", "ab" + kHome + "\x1bOFc\r", ReadState::Done, "abc"},
      {"End Ctrl-E", "ab" + kHome + ctrlE + "c\r", ReadState::Done, "abc"},
      {"Delete at the cursor", "abc" + kHome + kDelete + "\r", ReadState::Done, "bc"},
      {"Delete at the end changes nothing", "abc" + kDelete + "\r", ReadState::Done, "abc"},
      {"Ctrl-K deletes to the end", "abcd" + kLeft + kLeft + ctrlK + "\r", ReadState::Done, "ab"},
      {"Ctrl-U deletes the line", "abc" + kLeft + ctrlU + "x\r", ReadState::Done, "x"},
      {"Ctrl-W deletes the previous word", "one two  " + ctrlW + "\r", ReadState::Done, "one "},
      {"Ctrl-W keeps what follows", "one two" + kLeft + ctrlW + "\r", ReadState::Done, "one o"},
      {"Ctrl-D on an empty line quits", ctrlD, ReadState::Quit, ""},
      {"Ctrl-D deletes at the cursor", "ab" + kHome + ctrlD + "\r", ReadState::Done, "b"},
      {"Ctrl-D at the end changes nothing", "ab" + ctrlD + "\r", ReadState::Done, "ab"},
      {"Ctrl-C quits", "ab\x03", ReadState::Quit, ""},
      {"a two-byte character is one step", "\xc3\xa9" + kLeft + "x\r", ReadState::Done, "x\xc3\xa9"},
      {"a wide character is one step", "\xe4\xb8\xad" + kLeft + "x\r", ReadState::Done,
       "x\xe4\xb8\xad"},
      {"a combining mark goes with its letter", "e\xcc\x81" + kLeft + "x\r", ReadState::Done,
       "xe\xcc\x81"},
      {"Backspace takes letter and mark", "ae\xcc\x81\x7f\r", ReadState::Done, "a"},
      {"ESC[99~ is ignored", "ab\x1b[99~c\r", ReadState::Done, "abc"},
      {"modified arrows are ignored", "ab\x1b[1;5Dc\r", ReadState::Done, "abc"},
      {"an over-long sequence is ignored", "a\x1b[" + repeat("1;", 40) + "Ab\r", ReadState::Done,
       "ab"},
      {"other SS3 keys are ignored", "a\x1bOPb\r", ReadState::Done, "ab"},
      {"Ctrl-Z and other controls are ignored", "a\x1a\x07\x00\x1f" "b\r"s, ReadState::Done, "ab"},
      {"ESC before a letter is the Esc key", "a\x1b" "b\r", ReadState::Done, "ab"},
      {"a sequence cut by a control byte is dropped", "a\x1b[1\rb", ReadState::Done, "a"},
      {"bytes that are no UTF-8 are dropped", "a\xff\x80\xc3(b\xed\xa0\x80\xe4\xb8\r",
       ReadState::Done, "a(b"},
      {"C1 controls are not inserted", "a\xc2\x85" "b\r", ReadState::Done, "ab"},
      {"bytes after the end are not read", "ab\rcd\r", ReadState::Done, "ab"},
  };
  for (const auto& c : cases) {
    Read r(noHistory());
    r.keys(c.keys);
    EXPECT_EQ(r.session.state(), c.state) << c.name;
    // The line is compared only for Done cases.
    if (c.state == ReadState::Done) {
      EXPECT_EQ(r.session.line(), c.line) << c.name;
    }
  }
}

TEST(LineEditKeys, HistoryWalk) {
  struct Case {
    const char* name;
    std::string keys;
    std::string line;
  };
  const Case cases[] = {
      {"Up recalls the newest", kUp + "\r", "three"},
      {"Up twice", kUp + kUp + "\r", "two"},
      {"Up twice and Down", kUp + kUp + kDown + "\r", "three"},
      {"Ctrl-P and Ctrl-N", "\x10\x10\x10\x0e\r", "two"},
      {"Up stops at the oldest", repeat(kUp, 5) + "\r", "one"},
      {"Down stops at the line typed", "x" + kDown + kDown + "\r", "x"},
      {"the line typed comes back", "new" + kUp + kUp + kDown + kDown + "\r", "new"},
      {"the edited new line comes back", "ne" + kUp + kDown + "w" + kUp + kDown + "\r", "new"},
      {"an edited entry keeps its edit during the read", kUp + "!" + kUp + kDown + "\r", "three!"},
      {"the recalled line is edited at its end", kUp + kUp + "s\r", "twos"},
  };
  for (const auto& c : cases) {
    // The history is const and is compared after the walk: edits to a recalled entry stay in the
    // read, not in the history.
    const History history = threeEntries();
    Read r(history);
    r.keys(c.keys);
    EXPECT_EQ(r.session.line(), c.line) << c.name;
    EXPECT_EQ(history.entries(), threeEntries().entries()) << c.name << ": history changed";
  }
}

TEST(LineEditKeys, TabCompletion) {
  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::string keys;
    std::string shown;  // the line on the screen before Enter
    int bells;
  };
  const std::vector<std::string> ab = {"A", "B"};
  // Tab cycles through the candidates, then back to the typed line with a bell, then starts over.
  // Any other key accepts the shown candidate before acting on it.
  const Case cases[] = {
      {"Tab shows the first candidate", ab, "q\t", "A", 0},
      {"a second Tab the next one", ab, "q\t\t", "B", 0},
      {"after the last, the line typed and a bell", ab, "q\t\t\t", "q", 1},
      {"then the first again", ab, "q\t\t\t\t", "A", 1},
      {"Esc restores the line typed", ab, "q\t\t\x1b", "q", 0},
      {"another key takes the candidate, then acts", ab, "q\tx", "Ax", 0},
      {"a movement takes it too", ab, "q\t" + kLeft + "x", "xA", 0},
      {"Backspace edits the candidate", ab, "q\t\t\x7f", "", 0},
      {"no candidate: a bell and the line stays", {}, "q\t", "q", 1},
      {"each Tab without candidates rings", {}, "q\t\t", "q", 2},
      {"a single candidate alternates with the line", {"only"}, "q\t\t\t", "only", 1},
  };
  for (const auto& c : cases) {
    offered = c.candidates;
    Read r(noHistory());
    r.keys(c.keys);
    // A lone ESC may still begin a sequence, so the session holds it until escapeAlone resolves it
    // as the Esc key, as a reader would after a timeout.
    if (r.session.escapePending()) r.session.escapeAlone();  // nothing followed the ESC
    r.show();
    const std::string row = "QIRO: " + c.shown;
    // Trimmed as Screen::text trims, so an empty shown line leaves the prompt without its final
    // blank.
    EXPECT_EQ(r.screen.text(0), row.substr(0, row.find_last_not_of(' ') + 1)) << c.name;
    EXPECT_EQ(r.screen.bells, c.bells) << c.name;
    r.keys("\r");
    EXPECT_EQ(r.session.line(), c.shown) << c.name;
  }
}

TEST(LineEditKeys, EscAloneAfterAWait) {
  offered = {"A", "B"};
  Read r(noHistory());
  r.keys("q\t\x1b");
  EXPECT_TRUE(r.session.escapePending());
  // Esc alone returns the read to Editing and restores the typed "q".
  EXPECT_EQ(r.session.escapeAlone(), ReadState::Editing);
  r.show();
  EXPECT_EQ(r.screen.text(0), "QIRO: q");
  // An arrow key is no Esc: it takes the candidate.
  r.keys("\t\x1b");
  EXPECT_TRUE(r.session.escapePending());
  // ESC [ D is an arrow key: it accepts "A", moves left, and "!" is inserted before it.
  r.keys("[D!\r");
  EXPECT_EQ(r.session.line(), "!A");
}

std::vector<std::string> asked;

void record(const char* line, std::vector<std::string>& out) {
  asked.emplace_back(line);
  out = {"x"};
}

TEST(LineEditKeys, CompletionGetsTheLineAndMayThrow) {
  Read r(noHistory(), true, 80, record);
  // The cursor stands left of the two-byte character, yet the callback receives the whole line,
  // including that character.
  r.keys("op\xc3\xa9" + kLeft + "\t");
  EXPECT_EQ(asked, std::vector<std::string>{"op\xc3\xa9"});

  Read failing(noHistory(), true, 80, refuse);
  failing.keys("abc");
  // After the throw the session keeps working: the Tab had no effect, and typing continues to
  // "abcd".
  EXPECT_THROW(failing.session.feed('\t'), std::runtime_error);
  failing.keys("d\r");
  EXPECT_EQ(failing.session.line(), "abcd");
}

TEST(LineEditScreen, CursorAndRows) {
  // The shell prompt is 6 columns wide.
  Read typed(noHistory());
  typed.keys("abc");
  EXPECT_EQ(typed.screen.text(0), "QIRO: abc");
  // Column 9 is the 6-column prompt plus 3 characters.
  EXPECT_EQ(typed.screen.col, 9);

  // 200 characters wrap over 3 rows; Home goes to row 0, column 6.
  const std::string long200 = repeat("0123456789", 20);
  Read wrapped(noHistory());
  wrapped.keys(long200);
  // Row 0 has 80 - 6 = 74 characters, row 1 holds 80 and row 2 the last 46, so the cursor ends at
  // (2, 46).
  EXPECT_EQ(wrapped.screen.text(0), "QIRO: " + long200.substr(0, 74));
  EXPECT_EQ(wrapped.screen.text(1), long200.substr(74, 80));
  EXPECT_EQ(wrapped.screen.text(2), long200.substr(154));
  EXPECT_EQ(wrapped.screen.text(3), "");
  EXPECT_EQ(std::make_pair(wrapped.screen.row, wrapped.screen.col), std::make_pair(2, 46));
  wrapped.keys(kHome);
  EXPECT_EQ(std::make_pair(wrapped.screen.row, wrapped.screen.col), std::make_pair(0, 6));
  wrapped.keys("#");
  // Inserting one character pushes everything along by one: row 2 now starts at 153 and holds 47
  // characters.
  EXPECT_EQ(wrapped.screen.text(0), "QIRO: #" + long200.substr(0, 73));
  EXPECT_EQ(wrapped.screen.text(2), long200.substr(153));
  EXPECT_EQ(std::make_pair(wrapped.screen.row, wrapped.screen.col), std::make_pair(0, 7));
  wrapped.keys(kEnd + "\x7f");
  EXPECT_EQ(std::make_pair(wrapped.screen.row, wrapped.screen.col), std::make_pair(2, 46));
  // Enter leaves the cursor below the text.
  wrapped.keys(kHome + "\r");
  // Enter puts the cursor below the last row of text even when it was at Home.
  EXPECT_EQ(std::make_pair(wrapped.screen.row, wrapped.screen.col), std::make_pair(3, 0));

  // Ten wide characters end at column 26.
  Read wide(noHistory());
  wide.keys(repeat("\xe4\xb8\xad", 10));
  // Ten wide characters take 2 columns each: 6 + 20 = 26.
  EXPECT_EQ(wide.screen.col, 26);
  EXPECT_EQ(wide.screen.text(0), "QIRO: " + repeat("\xe4\xb8\xad", 10));
}

TEST(LineEditScreen, RowEdges) {
  // A line that fills its row exactly puts the cursor on the next one.
  Read full(noHistory());
  full.keys(repeat("x", 74));
  // 6 + 74 fills the row exactly, and the editor places the cursor at the start of the next row
  // instead of leaving a pending wrap.
  EXPECT_EQ(std::make_pair(full.screen.row, full.screen.col), std::make_pair(1, 0));
  full.keys("y");
  EXPECT_EQ(full.screen.text(1), "y");
  full.keys("\x7f");
  EXPECT_EQ(full.screen.text(1), "");
  EXPECT_EQ(std::make_pair(full.screen.row, full.screen.col), std::make_pair(1, 0));
  full.keys(kLeft);
  // Left from (1, 0) goes back to the last x at (0, 79).
  EXPECT_EQ(std::make_pair(full.screen.row, full.screen.col), std::make_pair(0, 79));
  // Enter goes to the row below the text, with no empty row between.
  full.keys("\r");
  EXPECT_EQ(std::make_pair(full.screen.row, full.screen.col), std::make_pair(1, 0));
  Read fullAtEnd(noHistory());
  fullAtEnd.keys(repeat("x", 74) + "\r");
  EXPECT_EQ(std::make_pair(fullAtEnd.screen.row, fullAtEnd.screen.col), std::make_pair(1, 0));

  // A wide character that does not fit in the last column starts the next
  // row; the cursor in front of it stands there too.
  const std::string wideChar = "\xe4\xb8\xad";
  Read wide(noHistory());
  // 6 + 1 + 36 × 2 = 79 columns leaves one free cell, too narrow for the 37th character, so it
  // starts row 1 and the cursor ends at (1, 2).
  wide.keys("a" + repeat(wideChar, 37));
  EXPECT_EQ(wide.screen.text(0), "QIRO: a" + repeat(wideChar, 36));
  EXPECT_EQ(wide.screen.text(1), wideChar);
  EXPECT_EQ(std::make_pair(wide.screen.row, wide.screen.col), std::make_pair(1, 2));
  wide.keys(kLeft);
  EXPECT_EQ(std::make_pair(wide.screen.row, wide.screen.col), std::make_pair(1, 0));

  // A narrower terminal at the next redraw: the text wraps at the new width.
  Read narrow(noHistory());
  narrow.keys(repeat("x", 30));
  // The session sees the new width through its callback; the screen is cut to match.
  narrow.width = 20;
  narrow.screen.resize(20);
  // After the redraw, row 0 holds 20 - 6 = 14 x's and row 1 the other 16, so the cursor ends at
  // (1, 16).
  narrow.keys(kHome + kEnd);
  EXPECT_EQ(narrow.screen.text(0), "QIRO: " + repeat("x", 14));
  EXPECT_EQ(std::make_pair(narrow.screen.row, narrow.screen.col), std::make_pair(1, 16));
}

TEST(LineEditScreen, RedrawClearsWhatWasThere) {
  History history;
  history.add("short");
  history.add(repeat("z", 200));
  Read r(history);
  r.keys(kUp);
  EXPECT_EQ(r.screen.text(2), repeat("z", 46));
  r.keys(kUp);
  EXPECT_EQ(r.screen.text(0), "QIRO: short");
  // Recalling the short entry erases rows 1 and 2 left over from the 200-character one.
  EXPECT_EQ(r.screen.text(1), "");
  EXPECT_EQ(r.screen.text(2), "");

  // Ctrl-L clears the screen and draws the line at the top.
  Screen& s = r.screen;
  // Moving the cursor down first shows that Ctrl-L redraws from the top rather than where the
  // cursor was.
  s.write("\n\n\n\n\n");
  r.keys("\x0c");
  EXPECT_EQ(s.text(0), "QIRO: short");
  EXPECT_EQ(std::make_pair(s.row, s.col), std::make_pair(0, 11));
  EXPECT_EQ(r.written.find("\x1b[H\x1b[2J") != std::string::npos, true);
}

TEST(LineEditScreen, LineBytesNeverReachTheTerminalAsControls) {
  History history;
  history.add("a\tb\x1b[2Jc\x7f\xff");
  Read r(history);
  r.keys(kUp);
  // Controls show in caret notation and the invalid byte as the replacement character, giving
  // 1+2+1+2+3+1+2+1 = 13 columns.
  EXPECT_EQ(r.screen.text(0), "QIRO: a^Ib^[[2Jc^?\xef\xbf\xbd");
  EXPECT_EQ(r.screen.col, 6 + 13);
  r.keys("\r");
  // Only the display is changed; the line returned still holds the original bytes.
  EXPECT_EQ(r.session.line(), history.newest(0));
}

// Bidi controls, characters without width and line separators in a line
// would reorder or hide what the screen shows of it: each is drawn as
// U+FFFD, one column, and the line itself is kept.
TEST(LineEditScreen, LineBytesNeverReorderTheScreen) {
  const std::string replacement = "\xef\xbf\xbd";
  for (const char* c : {"\xe2\x80\xae", "\xe2\x80\xaa", "\xe2\x81\xa6", "\xe2\x81\xa9",
                        "\xe2\x80\x8b", "\xe2\x80\x8d", "\xef\xbb\xbf", "\xe2\x80\xa8",
                        "\xe2\x80\xa9"}) {
    SCOPED_TRACE(c);
    History history;
    history.add(std::string("ab") + c + "cd");
    Read r(history);
    r.keys(kUp);
    EXPECT_EQ(r.screen.text(0), "QIRO: ab" + replacement + "cd");
    // a, b, one replacement column, c and d make 5 columns after the prompt.
    EXPECT_EQ(r.screen.col, 6 + 5);
    r.keys("\r");
    EXPECT_EQ(r.session.line(), history.newest(0));
  }
}

TEST(LineEditScreen, SingleLineScrolls) {
  const std::string long200 = repeat("0123456789", 20);
  Read r(noHistory(), false);
  r.keys(long200);
  // With multiLine false the view scrolls sideways: the last 73 characters show, and the cursor
  // stays on column 79 of row 0.
  EXPECT_EQ(std::make_pair(r.screen.row, r.screen.col), std::make_pair(0, 79));
  EXPECT_EQ(r.screen.text(0), "QIRO: " + long200.substr(200 - 73));
  EXPECT_EQ(r.screen.text(1), "");
  r.keys(kHome);
  // Home scrolls back to show the first 74 characters after the prompt.
  EXPECT_EQ(r.screen.text(0), "QIRO: " + long200.substr(0, 74));
  EXPECT_EQ(r.screen.col, 6);
  r.keys(kRight + kRight + "\r");
  EXPECT_EQ(r.session.line(), long200);
  // Enter still returns the whole line and leaves the cursor on the row below.
  EXPECT_EQ(std::make_pair(r.screen.row, r.screen.col), std::make_pair(1, 0));

  // A short line is typed in place and shows whole.
  Read shortLine(noHistory(), false);
  shortLine.keys("abc" + kLeft);
  EXPECT_EQ(shortLine.screen.text(0), "QIRO: abc");
  EXPECT_EQ(shortLine.screen.col, 8);
}

TEST(LineEditScreen, TypingMatchesAWholeRedraw) {
  // Characters typed one by one are written in place where they fit; the
  // screen must look as if the whole line had been drawn at once.
  const std::string text = repeat("ab\xc3\xa9\xe4\xb8\xad ", 40);
  for (bool multiLine : {true, false}) {
    Read typed(noHistory(), multiLine);
    typed.keys(text);
    History history;
    history.add(text);
    Read recalled(history, multiLine);
    recalled.keys(kUp);
    // Six rows cover the wrapped text at 80 columns and the blank rows after it.
    for (int row = 0; row < 6; ++row) EXPECT_EQ(typed.screen.text(row), recalled.screen.text(row)) << row;
    EXPECT_EQ(std::make_pair(typed.screen.row, typed.screen.col),
              std::make_pair(recalled.screen.row, recalled.screen.col));
  }
}

TEST(LineEditWidth, CodePoints) {
  struct Case {
    char32_t code;
    int width;
  };
  // Combining marks and the other zero-width characters give 0, wide and fullwidth characters give
  // 2, and the remaining cases, including U+0378 and U+10FFFF, give 1.
  const Case cases[] = {{U'a', 1},       {U'\u00e9', 1},  {U'\u00ad', 1},  {U'\u0301', 0},
                        {U'\u200b', 0},  {U'\u1160', 0},  {U'\u4e2d', 2},  {U'\uac00', 2},
                        {U'\uff21', 2},  {U'\U0001f600', 2}, {U'\U00020000', 2}, {U'\u3099', 0},
                        {U'\u0378', 1},  {U'\U0010ffff', 1}};
  for (const auto& c : cases)
    EXPECT_EQ(lineedit::charWidth(c.code), c.width) << std::hex << static_cast<uint32_t>(c.code);
}

TEST(LineEditWidth, Decoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::size_t length;
    char32_t code;
  };
  // Every invalid input gives length 1 and its first byte as the code, so a caller skips one byte
  // and continues.
  const Case cases[] = {
      {"a", true, 1, U'a'},
      {"\xc3\xa9", true, 2, U'\u00e9'},
      {"\xe4\xb8\xad", true, 3, U'\u4e2d'},
      {"\xf0\x9f\x98\x80", true, 4, U'\U0001f600'},
      {"\xc3", false, 1, 0xc3},            // cut
      {"\xc3(", false, 1, 0xc3},           // no continuation
      {"\x80", false, 1, 0x80},            // stray continuation
      {"\xc0\xaf", false, 1, 0xc0},        // overlong
      {"\xe0\x80\xaf", false, 1, 0xe0},    // overlong
      {"\xed\xa0\x80", false, 1, 0xed},    // surrogate
      {"\xf4\x90\x80\x80", false, 1, 0xf4}, // past U+10FFFF
      {"\xff", false, 1, 0xff},
  };
  for (const auto& c : cases) {
    const lineedit::Utf8Char d = lineedit::decodeUtf8(c.bytes, 0);
    EXPECT_EQ(d.valid, c.valid) << c.bytes;
    EXPECT_EQ(d.length, c.length) << c.bytes;
    EXPECT_EQ(static_cast<uint32_t>(d.code), static_cast<uint32_t>(c.code)) << c.bytes;
  }
}

}  // namespace
