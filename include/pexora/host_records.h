/* The host's memory services, handed to the scanner library with every session and passed on
   to the device layer. Both programs and every test host provide the same three functions. */
#ifndef PEXORA_HOST_RECORDS_H
#define PEXORA_HOST_RECORDS_H

#include <stdint.h>

#include "pexora/layout_check.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One block of the host's heap. */
typedef struct MemBlock {
    void* ptr;         /* set by alloc (null on failure), read by free */
    uint32_t size;     /* bytes requested, set by the library */
    int32_t reserved;  /* set to 0 by alloc; never read by the library */
} MemBlock;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(MemBlock, 16);
PEXORA_ASSERT_OFFSET(MemBlock, ptr, 0);
PEXORA_ASSERT_OFFSET(MemBlock, size, 8);
PEXORA_ASSERT_OFFSET(MemBlock, reserved, 12);
#endif

/* Allocates block->size bytes: 0 with ptr set, or -1 with ptr null. reserved becomes 0. */
typedef int32_t (*HostAlloc)(MemBlock* block);
/* Releases the block whose address is in ptr; a null ptr is allowed; the record is unchanged. */
typedef void (*HostFree)(MemBlock* block);
/* Byte budget of a final scan's block buffer. */
typedef uint32_t (*HostBufferBudget)(void);

#define HOST_BUFFER_BUDGET_DEFAULT 0x400000u

/* The host's record; it must stay valid while the session is open. */
typedef struct HostCallbacks {
    HostAlloc alloc;
    HostFree free;
    HostBufferBudget bufferLimit;
} HostCallbacks;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(HostCallbacks, 24);
PEXORA_ASSERT_OFFSET(HostCallbacks, alloc, 0);
PEXORA_ASSERT_OFFSET(HostCallbacks, free, 8);
PEXORA_ASSERT_OFFSET(HostCallbacks, bufferLimit, 16);
#endif

#ifdef __cplusplus
}
#endif

#endif
