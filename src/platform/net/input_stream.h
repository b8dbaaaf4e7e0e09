// Byte source that the web-socket frame reader reads from; the TCP client is one.
#pragma once

#include <cstddef>
#include <string>

namespace net {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads exactly size bytes; false when the stream ended or failed first.
  virtual bool ReadExact(void* data, size_t size) = 0;
  // Why the last read failed.
  virtual const std::string& ReadError() const = 0;
};

}  // namespace net
