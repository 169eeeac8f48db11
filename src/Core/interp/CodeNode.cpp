#include "Core/interp/CodeNode.h"

#include <fmt/format.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <iostream>

#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/front/BaseParser.h"
#include "Core/front/NameHints.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/InstructionNames.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"

namespace core {

namespace {

constexpr std::array<const char*, 30> kKindNames = {
    "uninitialized", "number",   "string", "name",    "tuple",    "set",
    "idxset",        "term",     "entry",  "bool",    "size",     "list",
    "varclass",      "contype",  "rdef",   "rpar",    "bits",     "symbol",
    "def",           "bound",    "nmterm", "ndnumber", "ndbound", "ndexpr",
    "void",          "type",     "mathfun", "break",  "continue", "return",
};


// Set by requestInterrupt, perhaps from a signal handler.
std::atomic<bool> interruptPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The part of a thread's stack that evaluation leaves free: room for the
// work one handler does between two evaluations and for raising the error.
constexpr std::uintptr_t kStackReserve = 128 << 10;

// This thread's stack: its lowest address and the lowest address that
// evaluation may reach; both 0 when the stack is unknown.
struct StackBounds {
  std::uintptr_t bottom = 0;
  std::uintptr_t floor = 0;
};

StackBounds threadStack() {
  StackBounds bounds;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return bounds;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0 && low && size > 0) {
    bounds.bottom = reinterpret_cast<std::uintptr_t>(low);
    bounds.floor = bounds.bottom + std::min<std::uintptr_t>(kStackReserve, size / 4);
  }
  pthread_attr_destroy(&attr);
  return bounds;
}

// What evaluation keeps per thread, in one place so that a node's evaluation
// finds it with one thread-local lookup: the handler calls now active,
// whatever their parser state, and the stack's bounds, read on first use.
struct EvalThread {
  int depth = 0;
  bool boundsRead = false;
  StackBounds bounds;
};
thread_local EvalThread evalThread;

// This thread's evaluation state, found once per evaluation: the address is
// an ordinary value that lives across the handler call, where the compiler
// would look the thread-local variable up anew at each use.
[[gnu::noinline]] EvalThread& currentEvalThread() noexcept { return evalThread; }

class DepthGuard {
 public:
  explicit DepthGuard(int& depth) noexcept : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

// The stack of this thread is used down to its reserve. A frame below the
// thread's stack (on a stack of the caller's own making) is not judged.
bool stackNearlyFull(EvalThread& thread) {
  if (!thread.boundsRead) {
    thread.bounds = threadStack();
    thread.boundsRead = true;
  }
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here >= thread.bounds.bottom && here < thread.bounds.floor;
}

ParserException errorAt(const Stmt* chunk, int32_t code, std::string message) {
  if (chunk) return ParserException(code, std::move(message), *chunk);
  return ParserException(code, std::move(message), std::string(), std::string(), SourceLocation());
}

}  // namespace

void requestInterrupt() noexcept { interruptPending.store(true, std::memory_order_relaxed); }

void clearInterrupt() noexcept { interruptPending.store(false, std::memory_order_relaxed); }

bool takeInterrupt() noexcept { return interruptPending.exchange(false, std::memory_order_relaxed); }

void pollInterrupt(const CodeNode& at) {
  if (interruptPending.load(std::memory_order_relaxed) &&
      interruptPending.exchange(false, std::memory_order_relaxed))
    at.fail(InterruptedError, "interrupted");
}

CodeNode::CodeNode(Key) {}

CodeNode::~CodeNode() = default;

CodeNodePtr CodeNode::make(BaseParser* owner, Handler handler, std::size_t reserve,
                           std::vector<CodeNodePtr> children) {
  auto node = std::make_shared<CodeNode>(Key());
  node->handler_ = handler;
  node->owner_ = owner;
  if (owner) node->statement = owner->currentStatement;
  node->children.reserve(std::max(reserve, children.size()));
  for (auto& child : children) node->children.push_back(std::move(child));
  return node;
}

CodeNodePtr CodeNode::eval() { return run(shared_from_this()); }

CodeNodePtr CodeNode::run(CodeNodePtr self) {
  const Handler handler = self->handler_;
  if (!handler) return self;
  if (isOwnResult(*self)) return self;
  // A named value under a bare name is found at once: the read nests
  // nothing. A pending interrupt is taken below.
  if (self->bareName && !interruptPending.load(std::memory_order_relaxed)) {
    if (CodeNode* read = bareNamedRead(*self)) return namedValue(*read);
  }
  EvalThread& thread = currentEvalThread();
  if (thread.depth >= kMaxEvalDepth || stackNearlyFull(thread))
    self->fail(RecursionError, "maximum evaluation depth exceeded");
  if (interruptPending.load(std::memory_order_relaxed) &&
      interruptPending.exchange(false, std::memory_order_relaxed)) {
    self->fail(InterruptedError, "interrupted");
  }
  DepthGuard guard(thread.depth);
  return handler(std::move(self));
}

bool CodeNode::isOwnResult(CodeNode& node) {
  // A leaf holding its value (a number, text or name of the source) is its
  // own result, and a loop index bound to a number, the most common
  // reference, is read at once: neither can nest or take long. A pending
  // interrupt is taken by run.
  if (interruptPending.load(std::memory_order_relaxed)) return false;
  if (node.handler_ == i_nop && node.value.index() != UninitializedKind) return true;
  double number = 0;
  return node.handler_ == i_local_deref && localNumber(node, number);
}

const CodeNode& CodeNode::evalChildOperand(int32_t i, CodeNodePtr& hold) {
  const CodeNodePtr& child = children.at(static_cast<std::size_t>(i));
  if (!child) missingChild(i);
  if (isOwnResult(*child)) return *child;
  // A named value under a bare name, found at once as run finds it.
  if (child->bareName && !interruptPending.load(std::memory_order_relaxed)) {
    if (CodeNode* read = bareNamedRead(*child)) {
      hold = namedValue(*read);
      return *hold;
    }
  }
  hold = run(child);
  return *hold;
}

CodeNodePtr CodeNode::evalChild(int32_t i) {
  const CodeNodePtr& child = children.at(static_cast<std::size_t>(i));
  if (!child) missingChild(i);
  return run(child);
}

void CodeNode::missingChild(int32_t i) const {
  fail(LogicError, fmt::format("operand {} of instruction {} is missing", i,
                               instructionName(handler_) ? instructionName(handler_) : "unknown"));
}

const char* CodeNode::kindText(int32_t kind) noexcept {
  const auto index = static_cast<uint32_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : "unreachable";
}

std::string CodeNode::kindName(bool own, int32_t kind) const {
  return kindText(own ? this->kind() : kind);
}

void CodeNode::copyValueFrom(const CodeNodePtr& source) {
  if (!source) fail(LogicError, "no value to copy");
  const CodeValue& from = source->value;
  switch (source->kind()) {
    case UninitializedKind:
    case SymbolKind:
    case DefKind:
    case VoidKind:
      return;
    case TupleKind: {
      const TuplePtr& tuple = std::get<TupleKind>(from);
      value.emplace<TupleKind>(tuple ? makeTuple(*tuple) : nullptr);
      return;
    }
    case TermKind: {
      const TermPtr& term = std::get<TermKind>(from);
      value.emplace<TermKind>(term ? term->clone() : nullptr);
      return;
    }
    case TermMatrixKind:
      value.emplace<TermMatrixKind>(cloneTermMatrix(std::get<TermMatrixKind>(from)));
      return;
    case TypeKind:
    case MathFunKind:
    case BreakKind:
    case ContinueKind:
    case ReturnKind:
    case -1:
      fail(TypeError, fmt::format("cannot copy a value of kind '{}'", source->kindName(true, 0)));
    default:
      value = from;
      return;
  }
}

void CodeNode::setChild(int32_t i, CodeNodePtr node) {
  children.at(static_cast<std::size_t>(i)) = std::move(node);
}

namespace {

// The operand, within a few levels under node, that is a plain name nothing
// declared: an operation refused for the kind of such an operand is refused
// for the name.
const CodeNode* undeclaredOperand(const CodeNode& node, int depth) {
  for (const CodeNodePtr& child : node.children) {
    if (!child) continue;
    if (child->kind() == NameKind && child->handler() == i_local_deref) return child.get();
    if (depth > 0)
      if (const CodeNode* found = undeclaredOperand(*child, depth - 1)) return found;
  }
  return nullptr;
}

}  // namespace

void CodeNode::fail(int32_t code, std::string message) const {
  // "2*chiars" with chiars declared nowhere: the name is at fault, not the
  // operation.
  if (code == TypeError && statement) {
    const CodeNode* operand =
        kind() == NameKind && handler_ == i_local_deref ? this : undeclaredOperand(*this, 3);
    if (operand) {
      const std::string_view name = std::get<NameKind>(operand->value);
      if (const SourceLocation* at = statement->undeclaredUse(name))
        throw ParserException(NameError,
                              undeclaredNameMessage(owner_ ? owner_->workspace() : nullptr, name),
                              *statement, *at);
    }
  }
  throw errorAt(statement.get(), code, std::move(message));
}

void CodeNode::report(const std::string& message) const {
  const std::string text = message.empty() ? errorCodeName(UnknownError) : message;
  std::cerr << errorAt(statement.get(), UnknownError, text).what() << std::endl;
  if (verbose > 2 && owner_) owner_->LocalManager::print(std::cerr);
}

void CodeNode::dump(int depth) const {
  depth = std::max(depth, 0);
  const auto line = [](const CodeNode& node, std::size_t level) {
    std::cout << std::string(2 * level, ' ') << dumpName(node.handler_) << '('
              << node.children.size() << ')' << std::endl;
  };
  // Walked with plain pointers, so the owner counts printed are the tree's.
  struct Frame {
    const CodeNode* node;
    std::size_t next;
  };
  std::vector<Frame> stack{{this, 0}};
  line(*this, static_cast<std::size_t>(depth));
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const CodeNodePtr& child = top.node->children[top.next++];
    if (!child) continue;
    std::cout << '[' << child.use_count() << ']';
    line(*child, static_cast<std::size_t>(depth) + stack.size());
    stack.push_back({child.get(), 0});
  }
}

CodeNodePtr i_nop(CodeNodePtr node) {
  if (node->kind() == UninitializedKind) node->setVoid();
  return node;
}

void instructionNotBuilt(const char* name) {
  throw Exception(NotImplementedError, std::string("instruction ") + name + " is not built yet");
}

}  // namespace core
