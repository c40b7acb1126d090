// Fuzzes the dotted-address parser, with and without a port: any text is taken or refused
// without reading past it, and whatever is taken formats back to exactly the text parsed.
#include <cstdint>
#include <string_view>

#include "platform/net/net_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  uint32_t address = 0;
  if (net::ParseAddress(text, &address) && net::FormatAddress(address) != text) __builtin_trap();
  net::Endpoint endpoint;
  if (net::ParseEndpoint(text, &endpoint)) {
    if (endpoint.port == 0 || net::FormatEndpoint(endpoint) != text) __builtin_trap();
  }
  return 0;
}
