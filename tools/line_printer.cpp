// SPDX-License-Identifier: MIT
// A walk's lines, written on a thread of their own.
#include "line_printer.h"

#include <algorithm>
#include <iterator>
#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "report.h"

namespace ondrix::tool {
namespace {

// The most bindings the thread takes at a time: what Finish may have to wait for.
constexpr size_t kLinesPerTurn = 64;

}  // namespace

LinePrinter::LinePrinter(const MibNames& names, const OutputOptions& options, bool json)
    : names_(names), options_(options), json_(json), thread_([this] { Write(); }) {}

LinePrinter::~LinePrinter() {
  Finish();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LinePrinter::HandOver() {
  // A turn's worth at a time: fewer wake-ups of the thread, each a system call.
  if (kept_.size() >= kLinesPerTurn) Pass();
}

void LinePrinter::Pass() {
  if (kept_.empty()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::move(kept_.begin(), kept_.end(), std::back_inserter(handed_));
  }
  kept_.clear();
  changed_.notify_all();
}

void LinePrinter::Finish() {
  Pass();
  std::deque<Binding> rest;
  {
    // The thread's turn ends; what it has not taken is written here, so that a thread
    // left little of a busy processor is not waited for.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !writing_; });
    rest.swap(handed_);
  }
  for (const Binding& binding : rest) WriteLine(binding);
}

void LinePrinter::WriteLine(const Binding& binding) const {
  PrintLine(json_ ? BindingJson(binding, names_) : BindingLine(binding, names_, options_));
}

void LinePrinter::Write() {
#if defined(__linux__)
  // The lowest share of the processor: the walk's thread, woken by an answer, goes first
  // and sends the next request, and these lines are written while it waits.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
#endif
  std::vector<Binding> turn;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !handed_.empty(); });
    if (handed_.empty()) return;
    const size_t count = std::min(handed_.size(), kLinesPerTurn);
    turn.assign(std::make_move_iterator(handed_.begin()),
                std::make_move_iterator(handed_.begin() + static_cast<std::ptrdiff_t>(count)));
    handed_.erase(handed_.begin(), handed_.begin() + static_cast<std::ptrdiff_t>(count));
    writing_ = true;
    lock.unlock();
    for (const Binding& binding : turn) WriteLine(binding);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace ondrix::tool
