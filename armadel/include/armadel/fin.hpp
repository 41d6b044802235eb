#pragma once
// The end of the run. Whatever is in flight, the process ends promptly with the
// status asked for: waits that watch the end give up, writes that have started
// are finished, children the program started are killed, and the process
// leaves without running destructors, so no thread can touch an application
// that is gone.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace armadel::fin {

// How long the end waits for the writes in progress at most (a destination
// that never takes the bytes must not keep the process alive).
inline constexpr std::chrono::seconds ESCRITURAS_MAX{30};

// True once the end has begun.
bool empezado();

// Sleeps for up to `d`; true when the end began before or meanwhile.
bool esperar(std::chrono::steady_clock::duration d);

// Held for the length of one write: the end waits until every one is done.
// Once the end has begun, a write that was about to start never starts: its
// thread waits there until the process is gone.
class Escritura {
 public:
  Escritura();
  ~Escritura();
  Escritura(const Escritura&) = delete;
  Escritura& operator=(const Escritura&) = delete;
};

// A folder a child process will work in (none when empty), and then that
// child: the end kills the child and removes the folder, unless the
// registration is dropped first.
// Register the folder as soon as it is made, inside an Escritura, so that the
// end either waits for the registration or the folder is never made. Reaping
// the child while it is registered is safe.
class Hijo {
 public:
  explicit Hijo(std::string carpeta);
  ~Hijo();
  Hijo(const Hijo&) = delete;
  Hijo& operator=(const Hijo&) = delete;

  // The child started in the folder; killed at once if the end has begun.
  void vigilar(pid_t pid);

 private:
  unsigned long id_;
};

// Begins the end: waits return, the registered children are killed, then it
// returns once no write is in progress (or ESCRITURAS_MAX has passed). Any
// thread, any number of times.
void empezar();

// empezar(), then the output streams are flushed and the process ends with
// `codigo`. The first call decides the status: a thread that calls it while
// another is ending the run waits there until the process is gone.
[[noreturn]] void terminar(int codigo);

// From now on SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal)
// end the run as closing the window does, with status 128 + the signal. The
// handler only passes the signal's number through a pipe to a thread of its
// own, which calls terminar. No signal is blocked or ignored for it, so the
// children the program starts get nothing of it; a signal ignored when the
// program started stays ignored. Once, at start-up; false when the pipe or the
// thread cannot be had (the signals then keep their default).
bool terminar_con_senales();

}  // namespace armadel::fin
