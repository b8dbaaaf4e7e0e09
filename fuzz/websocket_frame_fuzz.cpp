// libFuzzer target: a server's byte stream read by the web-socket frame reader, message after
// message, until the stream ends or the reader refuses it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/input_stream.h"
#include "net/websocket_frame.h"

namespace {

// The fuzzer's input as the stream; it ends after the last byte.
class InputBytes : public net::InputStream {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ReadExact(void* out, size_t size) override {
    if (size > size_ - at_) {
      at_ = size_;
      return false;
    }
    if (size > 0) std::memcpy(out, data_ + at_, size);
    at_ += size;
    return true;
  }
  const std::string& ReadError() const override { return error_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  std::string error_ = "stream ended";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ws = net::websocket;
  InputBytes stream(data, size);
  ws::MessageReader reader(stream);
  ws::Message message;
  std::string error;
  size_t payloadBytes = 0;
  while (reader.Next(message, error)) {
    const uint8_t op = message.opcode;
    // Only whole data messages and the three control frames come out, each within its limits.
    if (op != ws::kText && op != ws::kBinary && op != ws::kClose && op != ws::kPing && op != ws::kPong)
      __builtin_trap();
    if (message.payload.size() > ws::kMaxMessageBytes) __builtin_trap();
    if (op >= ws::kClose && message.payload.size() > 125) __builtin_trap();
    if (op == ws::kClose && message.payload.size() == 1) __builtin_trap();
    // No payload byte is made up: together they never outnumber the input.
    payloadBytes += message.payload.size();
    if (payloadBytes > size) __builtin_trap();
  }
  if (error.empty()) __builtin_trap();
  return 0;
}
