// The per-machine identifier: 16 random characters kept in the registry, made once and then
// read back by every later run.
#pragma once

namespace query {

// The user-store key and value that hold the identifier, dashes included (xxxx-xxxx-xxxx-xxxx).
inline constexpr const char* kMachineIdKey = "Software\\Vortrek\\QueryClient";
inline constexpr const char* kMachineIdValue = "Crypt";

// The identifier without its dashes (16 characters), in a static buffer. A stored value of
// any length but 19 is replaced by a new one.
const char* GetMachineId();

}  // namespace query
