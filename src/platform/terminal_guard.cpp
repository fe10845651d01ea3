#include "platform/terminal_guard.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace tavrin::platform::terminal_guard {

namespace {

// Signals after which the process ends; the terminal is given back before it does.
constexpr std::array<int, 9> endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                           SIGBUS, SIGFPE,  SIGILL, SIGABRT};

// Everything the signal handlers read is set before they are installed and left alone while
// they are; `armed` hands the one-time restore to whoever takes it first (Release, a signal
// handler, or the exit hook), so the terminal is given back exactly once.
struct State {
    std::atomic<bool> armed{false};
    std::atomic<int> winchFd{-1};
    std::atomic<int> endWakeFd{-1};  // -1: SIGHUP and SIGTERM end the process
    std::atomic<int> endSignal{0};   // the first routed SIGHUP or SIGTERM
    int fd = -1;
    termios saved{};
    std::array<struct sigaction, endingSignals.size()> previous{};
    std::array<bool, endingSignals.size()> installed{};
    struct sigaction previousWinch {};
};

State state;
std::mutex armMu;     // serialises Arm and Release; never taken in a signal handler
bool holder = false;  // a screen holds the guard (its handlers are installed); under armMu

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");

// Async-signal-safe: write(2) and tcsetattr(3) only.
void restoreTerminal(int action) {
    if (!state.armed.exchange(false)) {
        return;
    }
    const char* p = RestoreBytes.data();
    size_t left = RestoreBytes.size();
    while (left > 0) {
        ssize_t n = ::write(state.fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    while (::tcsetattr(state.fd, action, &state.saved) < 0 && errno == EINTR) {
    }
}

// Async-signal-safe: atomics and write(2). Whether the signal was handed to the loop.
bool routeToLoop(int sig) {
    if (sig != SIGHUP && sig != SIGTERM) {
        return false;
    }
    int fd = state.endWakeFd.load();
    int none = 0;
    if (fd < 0 || !state.endSignal.compare_exchange_strong(none, sig)) {
        return false;
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    return true;
}

void onEndingSignal(int sig, siginfo_t* info, void*) {
    int savedErrno = errno;
    if (routeToLoop(sig)) {
        errno = savedErrno;
        return;
    }
    restoreTerminal(TCSANOW);
    // Put back what was there before us (the default action, usually) and let the signal take its
    // course, so the process ends the way it would have and its exit status stays truthful.
    for (size_t i = 0; i < endingSignals.size(); ++i) {
        if (endingSignals[i] == sig) {
            ::sigaction(sig, &state.previous[i], nullptr);
        }
    }
    bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
                 info != nullptr && info->si_code > 0;
    if (!fault) {
        // Blocked while this handler runs; delivered the moment it returns.
        ::raise(sig);
    }
    // A fault sent by the kernel happens again when the faulting instruction is retried.
    errno = savedErrno;
}

void onWinch(int) {
    int savedErrno = errno;
    int fd = state.winchFd.load();
    if (fd >= 0) {
        char b = 'w';
        [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
    }
    errno = savedErrno;
}

void onExit() { restoreTerminal(TCSAFLUSH); }

// A handler for a stack overflow needs a stack of its own.
void ensureAltStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
        return;
    }
    static std::array<char, 64 * 1024> altStack;
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    ::sigaltstack(&ss, nullptr);
}

void uninstall() {
    for (size_t i = 0; i < endingSignals.size(); ++i) {
        if (state.installed[i]) {
            ::sigaction(endingSignals[i], &state.previous[i], nullptr);
            state.installed[i] = false;
        }
    }
    ::sigaction(SIGWINCH, &state.previousWinch, nullptr);
    state.winchFd.store(-1);
    state.endWakeFd.store(-1);
    state.endSignal.store(0);
}

}  // namespace

Status Arm(int fd, const termios& saved, int winchFd) {
    std::lock_guard lock(armMu);
    if (holder) {
        return Fail(MakeError("another terminal screen is already in use"));
    }
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit(onExit); });
    ensureAltStack();

    state.fd = fd;
    state.saved = saved;
    state.winchFd.store(winchFd);
    state.armed.store(true);

    struct sigaction sa {};
    sa.sa_sigaction = onEndingSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < endingSignals.size(); ++i) {
        int sig = endingSignals[i];
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        // A signal the user chose to ignore (nohup) stays ignored.
        bool ignored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
        if (ignored) {
            state.installed[i] = false;
            continue;
        }
        state.previous[i] = old;
        state.installed[i] = ::sigaction(sig, &sa, nullptr) == 0;
    }

    // A write past the file-size limit (ulimit -f) must fail with EFBIG, so that a save reports
    // it and the editor goes on, rather than end the process mid-save with the terminal raw.
    // Left ignored after Release: buffers may still be written on the way out. Children start
    // with default handlers (see process.cpp).
    ::signal(SIGXFSZ, SIG_IGN);

    struct sigaction winch {};
    winch.sa_handler = onWinch;
    winch.sa_flags = SA_RESTART;
    sigemptyset(&winch.sa_mask);
    ::sigaction(SIGWINCH, &winch, &state.previousWinch);
    holder = true;
    return {};
}

void RouteEndRequests(int wakeFd) {
    std::lock_guard lock(armMu);
    if (holder) {
        state.endWakeFd.store(wakeFd);
    }
}

int EndRequest() { return state.endSignal.load(); }

void Release() {
    std::lock_guard lock(armMu);
    if (!holder) {
        return;
    }
    restoreTerminal(TCSAFLUSH);
    uninstall();
    holder = false;
}

}  // namespace tavrin::platform::terminal_guard
