#pragma once
// Bytes waiting for a descriptor to take them. The queue itself has no
// limit; its users stop reading their sources while it is above a high-water
// mark, which keeps it bounded.

#include <cstddef>
#include <string>
#include <string_view>

namespace plovmodem {

class ByteQueue {
 public:
  void Append(std::string_view bytes) { data_.append(bytes); }
  std::string_view Front() const { return std::string_view(data_).substr(head_); }
  void Consume(size_t n) {
    head_ += n;
    if (head_ >= data_.size()) {
      Clear();
    } else if (head_ >= 4096 && head_ * 2 >= data_.size()) {
      data_.erase(0, head_);
      head_ = 0;
    }
  }
  size_t size() const { return data_.size() - head_; }
  bool empty() const { return size() == 0; }
  void Clear() {
    data_.clear();
    head_ = 0;
  }

 private:
  std::string data_;
  size_t head_ = 0;
};

}  // namespace plovmodem
