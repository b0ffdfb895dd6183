#pragma once
// wbuf: the 256-character work buffer that the card data file writer formats
// each piece in. The screen start-up allocates it once and the screen
// shut-down releases it.

#include <cstddef>

namespace plov {

// The process-wide buffer lives in one WorkBuffer (see pc/scoped.h).
struct WorkBuffer;

inline constexpr size_t kWorkBufferSize = 256;

// False when there is no memory for it. Allocating again keeps the buffer.
bool AllocateWorkBuffer();
void ReleaseWorkBuffer();

// The buffer, or nullptr while it is not allocated.
char* wbuf();

}  // namespace plov
