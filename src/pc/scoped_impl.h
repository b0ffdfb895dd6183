#pragma once
// The definitions behind pc/scoped.h, for the one file that owns a state
// type: include this there and instantiate (template class pc::Scoped<T>;).

#include "pc/scoped.h"

namespace pc {

template <class T>
std::atomic<T*> Scoped<T>::current_{nullptr};

template <class T>
Scoped<T>::Scoped() : owned_(std::make_unique<T>()) {
  previous_ = current_.exchange(owned_.get(), std::memory_order_acq_rel);
}

template <class T>
Scoped<T>::Scoped(T& state) : previous_(current_.exchange(&state, std::memory_order_acq_rel)) {}

template <class T>
Scoped<T>::~Scoped() {
  current_.store(previous_, std::memory_order_release);
}

template <class T>
T& Scoped<T>::Current() {
  T* installed = current_.load(std::memory_order_acquire);
  if (installed != nullptr) return *installed;
  // Never destroyed: a thread still running while static objects are torn
  // down (the terminal's exit handler runs then) may still reach it.
  static T& processDefault = *new T();
  return processDefault;
}

}  // namespace pc
