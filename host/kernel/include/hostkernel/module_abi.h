// The entry points of a loadable module and the module-information record they fill.
//
// Owner: host kernel. Callers: the application (host/app), which loads the module with dlopen.
#ifndef HOSTKERNEL_MODULE_ABI_H
#define HOSTKERNEL_MODULE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The module-information record. The host fills it before InitEntry; the module writes six fields
// from byte KORVA_INFO_COMMANDS_OFFSET on and leaves the rest as the host filled it. On this 64-bit
// platform the two table addresses are pointer-sized, so the fields are, from that offset:
//   +0  const char* const* command names (each NUL-terminated)    8 bytes
//   +8  const int32_t*      command numbers                         8 bytes
//   +16 int32_t             number of commands
//   +20, +24, +28 int32_t   zero
// The fields are read and written with memcpy (the record is a byte array, the offsets unaligned).
#define KORVA_INFO_BYTES 256
#define KORVA_INFO_COMMANDS_OFFSET 196

typedef int32_t (*KorvaInitEntryFn)(int32_t* status, void* info);
typedef int32_t (*KorvaFreeEntryFn)(void);
typedef int32_t (*KorvaCommandFn)(int32_t* action, void* unused2, char* text, int32_t* variables,
                                  int32_t* command, void* unused6, void* unused7, void* unused8,
                                  int32_t* file_variables);

// Action codes the host sends.
#define KORVA_ACTION_RUN 1
#define KORVA_ACTION_LIST_OPTIONS (-13)
#define KORVA_ACTION_RELEASE (-19)

#ifdef __cplusplus
}
#endif

#endif
