#pragma once
// A message handler: looks at the packet's protocol id and reads the ids it
// handles; every other id is left alone, read position included.
#include "transport/CPacket.h"

namespace Protocol {

class IMessageReceiver {
 public:
  virtual ~IMessageReceiver() = default;
  virtual void on_recv(Kestrel::CPacket& msg) = 0;
};

}  // namespace Protocol
