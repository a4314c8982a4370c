#include "paylane/pay/MQPCrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <typeinfo>

#include "paylane/pay/MQPTrackManager.h"
#include "platform/foundation/Exception.h"

namespace {

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::atomic<std::int32_t> reports{0};
std::atomic<bool> active{false};
std::terminate_handler previousTerminate = nullptr;
struct sigaction previousActions[kSignalCount];

void signalEntry(int signal) { MQPCrashHandler::handleSignal(signal); }

[[noreturn]] void terminateEntry() {
  std::string name = "Unknown";
  std::string reason;
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const ns::Exception& e) {
      name = e.name();
      reason = e.reason();
    } catch (const std::exception& e) {
      name = typeid(e).name();
      reason = e.what();
    } catch (...) {
    }
  }
  MQPCrashHandler::handleException(name, reason);
  // The remembered handler returned (or there was none): end as an uncaught exception would.
  std::abort();
}

// The symbol texts as the platform's array description shows them.
std::string describeSymbols(char** symbols, int count) {
  std::string text = "(\n";
  for (int i = 0; i < count; ++i) {
    text += "    \"";
    text += symbols ? symbols[i] : "";
    text += i + 1 < count ? "\",\n" : "\"\n";
  }
  return text + ")";
}

// A fixed buffer the signal path writes into without allocating.
template <std::size_t N>
struct SignalText {
  char bytes[N];
  std::size_t size = 0;

  void add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && size < sizeof(bytes); ++i) bytes[size++] = text[i];
  }
  void add(const char* text) {
    std::size_t length = 0;
    while (text[length]) ++length;
    add(text, length);
  }
  // The log's sanitising, byte by byte.
  void addSafe(const char* text, std::size_t length) {
    std::size_t before = size;
    for (std::size_t i = 0; i < length; ++i) {
      switch (text[i]) {
        case ',':
          add("，");
          break;
        case '^':
        case '#':
          break;
        case '[':
          add("【");
          break;
        case ']':
          add("】");
          break;
        case '(':
          add("（");
          break;
        case ')':
          add("）");
          break;
        default:
          add(&text[i], 1);
      }
    }
    if (size == before) add("-");
  }
  void addNumber(unsigned long long n, int base, int minDigits) {
    char digits[32];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[n % base];
      n /= base;
    } while (n && count < 32);
    while (count < minDigits && count < 32) digits[count++] = '0';
    while (count) add(&digits[--count], 1);
  }
};

// At most 8 KiB of symbol text; sanitising can triple a byte, so the entry always fits.
constexpr std::size_t kMaxSymbols = 8192;
struct SignalTexts {
  SignalText<64> code;
  SignalText<kMaxSymbols> symbols;
  SignalText<kMaxSymbols + 1024> detail;
  SignalText<3 * (kMaxSymbols + 1024) + 256> entry;
};
// In static storage, not on the handler's stack: a thread's alternate signal stack may be a
// small one of a sanitizer's, which these texts would overflow.
SignalTexts signalTexts;
std::atomic_flag signalTextsInUse = ATOMIC_FLAG_INIT;

// The handler runs here, so a thread that failed by running out of its own stack is recorded
// too. Room for the texts below with the symboliser's frames on top.
constexpr std::size_t kAltStackSize = 256 * 1024;
void* altStack = nullptr;

void installAltStack() {
  if (!altStack) {
    altStack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                    -1, 0);
    if (altStack == MAP_FAILED) {
      altStack = nullptr;
      return;
    }
  }
  stack_t current = {};
  // Leave one that is already there (a sanitizer's or the app's) in place.
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t mine = {};
  mine.ss_sp = altStack;
  mine.ss_size = kAltStackSize;
  sigaltstack(&mine, nullptr);
}

}  // namespace

void MQPCrashHandler::beginTrack() {
  if (active.exchange(true)) return;
  // Loads the unwinder now: its first use may allocate, which a signal handler must not.
  void* warm[1];
  backtrace(warm, 1);
  previousTerminate = std::set_terminate(terminateEntry);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], nullptr, &previousActions[i]);
  installAltStack();
  struct sigaction capture = {};
  capture.sa_handler = signalEntry;
  capture.sa_flags = SA_ONSTACK;
  sigemptyset(&capture.sa_mask);
  for (int signal : kSignals) sigaction(signal, &capture, nullptr);
}

void MQPCrashHandler::stopTrack() {
  if (!active.exchange(false)) return;
  std::set_terminate(nullptr);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previousActions[i], nullptr);
  std::set_terminate(previousTerminate);
}

bool MQPCrashHandler::isTracking() { return active.load(); }

std::int32_t MQPCrashHandler::reportsMade() { return reports.load(); }

void MQPCrashHandler::resetReportsForTesting() { reports.store(0); }

void MQPCrashHandler::handleException(const std::string& name, const std::string& reason) {
  // Only an installed capture has a handler to pass on to.
  std::terminate_handler remembered = active.load() ? previousTerminate : nullptr;
  if (reports.fetch_add(1) + 1 <= kMaxReports) {
    void* frames[128];
    int count = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, count);
    std::string detail = reason + " " + describeSymbols(symbols, count);
    std::free(symbols);
    MQPTrackManager::shared()->onTrackCraError(name, detail);
  }
  stopTrack();
  if (remembered) remembered();
}

void MQPCrashHandler::handleSignal(int signal) {
  // Another thread failing at the same moment (or this one failing inside this handler) finds
  // the texts taken and records nothing: the first failure's record is the one written.
  const bool claimed = !signalTextsInUse.test_and_set();
  if (claimed && reports.fetch_add(1) + 1 <= kMaxReports) {
    void* frames[128];
    int count = backtrace(frames, 128);
    if (count > 20) count = 20;
    auto& [code, symbols, detail, entry] = signalTexts;
    code.size = symbols.size = detail.size = entry.size = 0;
    code.add("Signal Lost ");
    code.addNumber(static_cast<unsigned>(signal), 10, 1);
    // The symbol texts come through a pipe: the fd variant of symbolising does not allocate.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      backtrace_symbols_fd(frames, count, fds[1]);
      close(fds[1]);
      for (ssize_t n; symbols.size < kMaxSymbols && (n = read(fds[0], symbols.bytes + symbols.size,
                                                              kMaxSymbols - symbols.size)) > 0;) {
        symbols.size += static_cast<std::size_t>(n);
      }
      close(fds[0]);
    }
    detail.add("(\n");
    std::size_t start = 0;
    int line = 0;
    for (std::size_t i = 0; i <= symbols.size; ++i) {
      if (i < symbols.size && symbols.bytes[i] != '\n') continue;
      if (i > start) {
        detail.add(line++ ? ",\n    \"" : "    \"");
        detail.add(symbols.bytes + start, i - start);
        detail.add("\"");
      }
      start = i + 1;
    }
    // Without symbol texts, the return addresses stand for them.
    for (int i = 0; line == 0 && i < count; ++i) {
      detail.add(i ? ",\n    \"0x" : "    \"0x");
      detail.addNumber(reinterpret_cast<std::uintptr_t>(frames[i]), 16, 16);
      detail.add("\"");
    }
    detail.add("\n");
    detail.add(")");
    entry.add("cs,");
    entry.addSafe(code.bytes, code.size);
    entry.add(",");
    entry.addSafe(detail.bytes, detail.size);
    entry.add(",-");
    MQPTrackManager::writeCrashEntryFromSignal(entry.bytes, entry.size);
  }
  if (claimed) signalTextsInUse.clear();
  stopTrack();
  // Blocked until this handler returns; then the restored action handles it.
  raise(signal);
  MQPTrackManager::signalPathEnded();
}
