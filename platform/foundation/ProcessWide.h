// Process-wide objects (queues, sessions, caches, singletons, tables that threads read): made once
// and never destroyed. Threads of their own (queue workers, the network thread, run-loop threads)
// may still run while the process ends, after main() returned; an object in a static destroyed by
// the exit handlers would be freed under them. The heap object stays reachable from the static
// reference that holds it, so the leak checker does not report it. Not for objects that must do
// something at exit (flush a file): those write as they change.
//
//   static const auto& queue = ns::processWide<DispatchQueuePtr>(DispatchQueue::create("q"));
//   static auto& cache = ns::processWide<std::map<std::string, Entry>>();
#pragma once

#include <utility>

namespace ns {

// An object of type T, made from `args`, that lives for the process.
template <class T, class... Args>
T& processWide(Args&&... args) {
  return *new T(std::forward<Args>(args)...);
}

}  // namespace ns
