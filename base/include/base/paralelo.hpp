#pragma once

#include <cstddef>
#include <functional>

namespace base {

// Runs tarea(i) once for every i in [0, n), on up to `hilos` threads (0: one
// per core), the caller's among them; returns when all have run. Threads
// that cannot be started leave their share to the others. The first
// exception a task throws is rethrown here, once every thread has stopped.
void en_paralelo(std::size_t n, const std::function<void(std::size_t)>& tarea, unsigned hilos = 0);

}  // namespace base
