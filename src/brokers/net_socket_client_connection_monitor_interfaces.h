// Settings of the web-socket client's reconnect monitor, as the client hands them out.
#pragma once

#include <cstdint>

class INetSocketClientConnectionMonitorParams {
 public:
  virtual ~INetSocketClientConnectionMonitorParams() = default;
  // Whether Connect starts the monitor.
  virtual INetSocketClientConnectionMonitorParams& Active(bool AValue) = 0;
  // The monitor's period in ms.
  virtual INetSocketClientConnectionMonitorParams& Interval(int32_t AValue) = 0;
};
