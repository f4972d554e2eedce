// Shared pieces of the credential provider: its class id, the module reference count, the
// module handle and the debug output ("Cred: " texts to the debugger output).
#pragma once

#include <cstdarg>

#include "platform/com.h"
#include "platform/credentialprovider.h"

namespace credprov {

using namespace platform;

// {b84ca702-35a8-4e67-8d2a-6c2807b297d3}
constexpr CLSID CLSID_FingerprintCredentialProvider = {
    0xb84ca702, 0x35a8, 0x4e67, {0x8d, 0x2a, 0x6c, 0x28, 0x07, 0xb2, 0x97, 0xd3}};

void ModuleAddRef();
void ModuleRelease();
int32_t moduleReferenceCount();

// The module handle that DllMain stored (the tile loads its bitmap with it).
HINSTANCE moduleHandle();
void setModuleHandle(HINSTANCE module);

// Debug output: the text, or printf-style. Never give a password to these.
void debugLog(const char* text);
void debugLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tile image resource id.
constexpr int IDB_TILE_IMAGE = 101;
void registerTileImage(HINSTANCE module);

}  // namespace credprov
