// The calling thread's interrupt check, asked by the long calls between
// their steps.
#include "vantorik/vantorik.h"

namespace vantorik {

namespace {
thread_local const InterruptCheck* innermost = nullptr;
}

InterruptCheck::InterruptCheck(std::function<bool()> check) : check_(std::move(check)), outer_(innermost) {
  innermost = this;
}

InterruptCheck::~InterruptCheck() { innermost = outer_; }

void interruption_point() {
  const InterruptCheck* c = innermost;
  if (c && c->check_ && c->check_()) throw Interrupted();
}

}  // namespace vantorik
