// The AngelOne last-traded-price packet: the instrument token, the exchange time and the price.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"

// Bytes up to the end of the price; anything after them is not read.
inline constexpr std::size_t kAngelOnePacketSize = 51;

struct AngelOneLastTradedPrice {
  std::string Token;
  uint64_t ExchangeTime = 0;  // Unix milliseconds
  double Price = 0;

  // The bar the charts take: all four prices at Price, opened and stamped at the exchange time
  // in whole seconds.
  Ohlc Bar() const;
};

// Reads one packet (little-endian numbers; the price in hundredths). Nothing when the packet is
// shorter than kAngelOnePacketSize.
std::optional<AngelOneLastTradedPrice> ReadAngelOnePacket(const uint8_t* data, std::size_t size);
