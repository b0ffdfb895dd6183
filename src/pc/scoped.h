#pragma once
// Process-wide state, one seam for every kind of it. Each subsystem keeps
// its state in one object of its own type T and reaches it through
// Scoped<T>::Current(): the instance installed last, or the process's own
// when none is. A Scoped<T> installs an instance (a fresh one it owns, or one
// it is given) for its lifetime and puts the previous one back when it goes,
// so tests and nested runs never reset state by hand.
//
// The current pointer is atomic: I/O threads read it (acquire) while the
// main line installs and restores (release).
//
// Only the declarations live here, so that a state type may stay private to
// the file that owns it: that file includes "pc/scoped_impl.h" and
// instantiates the template for its type (template class pc::Scoped<T>;).

#include <atomic>
#include <memory>

namespace pc {

template <class T>
class Scoped {
 public:
  // Installs a fresh T, owned by this object.
  Scoped();
  // Installs the given T, which must outlive this object.
  explicit Scoped(T& state);
  ~Scoped();
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

  // The installed instance, or the process's own default one.
  static T& Current();

 private:
  std::unique_ptr<T> owned_;
  T* previous_;
  static std::atomic<T*> current_;
};

}  // namespace pc
