#pragma once
// The null pointer that ends the list of strings a ttrap call waits for.

namespace testing_pc {

inline constexpr const char* kEnd = nullptr;

}  // namespace testing_pc
