#pragma once
// A C stream that closes itself when its owner goes.

#include <cstdio>
#include <memory>

namespace util {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace util
