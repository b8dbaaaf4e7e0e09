// libFuzzer target: one binary message of the AngelOne feed, read on its own and through
// WebCon's binary handler.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "brokers/angel_one_packet.h"
#include "fuzz_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsession::Start("AngelOne");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto price = ReadAngelOnePacket(data, size);
  // A packet is read only when it holds a whole price, and the token never runs past its field.
  if (price.has_value() != (size >= kAngelOnePacketSize)) __builtin_trap();
  if (price && (price->Token.size() > 25 || price->Token.find('\0') != std::string::npos)) __builtin_trap();

  fuzzsession::ListOpenOrder("3045");
  WebCon->OnMessageBinary(std::vector<uint8_t>(data, data + size));
  fuzzsession::EndInput();
  return 0;
}
