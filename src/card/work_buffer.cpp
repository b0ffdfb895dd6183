/*
 * Keeps the work buffer in the process-wide pc::Scoped<WorkBuffer>, so allocation, release and
 * wbuf all reach the same unique_ptr.
 */
#include "card/work_buffer.h"

#include <memory>
#include <new>

#include "pc/scoped_impl.h"

namespace plov {

// The buffer while it is allocated.
struct WorkBuffer {
  std::unique_ptr<char[]> buffer;
};

namespace {
std::unique_ptr<char[]>& Buffer() {
  return pc::Scoped<WorkBuffer>::Current().buffer;
}
}  // namespace

bool AllocateWorkBuffer() {
  // Allocates only when empty; nothrow new yields nullptr instead of throwing, and the ()
  // zero-fills the bytes.
  if (!Buffer()) Buffer().reset(new (std::nothrow) char[kWorkBufferSize]());
  return Buffer() != nullptr;
}

void ReleaseWorkBuffer() {
  Buffer().reset();
}

char* wbuf() {
  return Buffer().get();
}

}  // namespace plov

template class pc::Scoped<plov::WorkBuffer>;
