// Reading the AngelOne last-traded-price packet.
#include "brokers/angel_one_packet.h"

#include <algorithm>

namespace {

// Reads one fixed-layout packet: a zero-padded token at byte 2 and two little-endian 64-bit
// numbers at 35 and 43, with the last ending at byte 51, which is kAngelOnePacketSize. Bar then
// turns the result into a flat bar.
constexpr std::size_t kTokenAt = 2;
constexpr std::size_t kTokenSize = 25;
constexpr std::size_t kExchangeTimeAt = 35;
constexpr std::size_t kPriceAt = 43;

uint64_t LittleEndian64(const uint8_t* at) {
  uint64_t value = 0;
  // Builds from the highest byte down, so at[0] lands lowest: bytes 01 02 followed by zeros give
  // 0x0201 = 513.
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

}  // namespace

Ohlc AngelOneLastTradedPrice::Bar() const {
  Ohlc bar;
  bar.Close = bar.High = bar.Low = bar.Open = Price;
  // Whole seconds; an exchange time past 2038 wraps like any other 32-bit bar time.
  bar.Epoch = bar.OpenTime = static_cast<int32_t>(ExchangeTime / 1000);
  return bar;
}

std::optional<AngelOneLastTradedPrice> ReadAngelOnePacket(const uint8_t* data, std::size_t size) {
  if (!data || size < kAngelOnePacketSize) return std::nullopt;
  const uint8_t* token = data + kTokenAt;
  // A token that fills all 25 bytes has no zero and is taken whole.
  const uint8_t* tokenEnd = std::find(token, token + kTokenSize, uint8_t{0});
  AngelOneLastTradedPrice price;
  price.Token.assign(token, tokenEnd);
  price.ExchangeTime = LittleEndian64(data + kExchangeTimeAt);
  // Hundredths: a raw 12345 becomes 123.45.
  price.Price = static_cast<double>(LittleEndian64(data + kPriceAt)) / 100.0;
  return price;
}
