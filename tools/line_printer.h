// SPDX-License-Identifier: MIT
// The lines of a walk written on a thread of their own: while one answer's lines are
// formatted and written, the request for the next is already on its way, so the agent's
// time and the command's own overlap. The lines are those the walk writes itself, byte
// for byte and in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "mib_names.h"
#include "value_text.h"

namespace ondrix::tool {

class LinePrinter {
 public:
  // Each binding is written as a JSON object with json, else as its line by options.
  LinePrinter(const MibNames& names, const OutputOptions& options, bool json);
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;
  ~LinePrinter();  // Finish

  // Keeps a binding for the next HandOver: no lock, no wake-up.
  void Print(Binding binding) { kept_.push_back(std::move(binding)); }
  // Gives the bindings kept so far to the printing thread, once they are enough to be
  // worth its waking up.
  void HandOver();
  // Returns once every binding given has been written to stdout, so that what is written
  // next comes after them.
  void Finish();

 private:
  void Pass();  // gives every binding kept
  void Write();
  void WriteLine(const Binding& binding) const;

  const MibNames& names_;
  const OutputOptions& options_;
  const bool json_;
  std::vector<Binding> kept_;  // the walk's thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Binding> handed_;  // under mutex_, in order
  bool writing_ = false;        // under mutex_: the thread holds bindings not yet written
  bool stopping_ = false;       // under mutex_
  std::thread thread_;
};

}  // namespace ondrix::tool
