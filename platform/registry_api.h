#pragma once

#include <QtGlobal>

// The registry as the Win32 calls see it: open a key, enumerate its subkeys by index, query a
// value into the caller's buffer, close. Same error numbers and buffer-size rules, over the
// store of registry_store.h. Keys are opened as a snapshot of that moment.
namespace platform {

using RegKey = quintptr;

constexpr RegKey kHkeyCurrentUser = 0x80000001;
constexpr RegKey kHkeyLocalMachine = 0x80000002;

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorMoreData = 234;
constexpr long kErrorNoMoreItems = 259;
constexpr long kErrorRegistryCorrupt = 1015;

constexpr quint32 kKeyRead = 0x20019;
constexpr quint32 kKeyWow64_64Key = 0x0100;
constexpr quint32 kKeyWow64_32Key = 0x0200;

// subKey is relative to parent (a hive or an open key). Without KEY_WOW64_64KEY a key below a
// hive is opened in the 32-bit view, as a 32-bit program would. kErrorFileNotFound when the
// key does not exist; kErrorRegistryCorrupt when a store file is damaged and the key is in
// none of the readable ones.
long regOpenKeyEx(RegKey parent, const char *subKey, quint32 options, quint32 samDesired, RegKey *result);

// The subkey at index (sorted without case) into name, a buffer of *nameChars characters.
// On success *nameChars is the length without the terminating zero. kErrorMoreData when the
// name and its zero do not fit (nothing written); kErrorNoMoreItems past the last subkey.
long regEnumKeyEx(RegKey key, quint32 index, char *name, quint32 *nameChars);

// Value data as the ANSI call gives it: strings in the local 8-bit encoding with their
// terminating zero (REG_MULTI_SZ with the final extra zero), numbers little-endian. data may be
// null to ask for the size. kErrorMoreData with *dataBytes set to the size needed when the
// buffer is too small (nothing written); kErrorFileNotFound for a missing value. valueName
// null or empty is the key's default value.
long regQueryValueEx(RegKey key, const char *valueName, quint32 *type, quint8 *data, quint32 *dataBytes);

long regCloseKey(RegKey key);

} // namespace platform
