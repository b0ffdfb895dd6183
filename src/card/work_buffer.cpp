#include "card/work_buffer.h"

#include <memory>
#include <new>

namespace plov {

namespace {
std::unique_ptr<char[]> buffer;
}  // namespace

bool AllocateWorkBuffer() {
  if (!buffer) buffer.reset(new (std::nothrow) char[kWorkBufferSize]());
  return buffer != nullptr;
}

void ReleaseWorkBuffer() {
  buffer.reset();
}

char* wbuf() {
  return buffer.get();
}

}  // namespace plov
