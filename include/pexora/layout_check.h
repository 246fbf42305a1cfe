/* Compile-time checks that lock the layout of the records shared between modules.
   Usable from C11 and C++; every record header checks itself when it is included. */
#ifndef PEXORA_LAYOUT_CHECK_H
#define PEXORA_LAYOUT_CHECK_H

#include <stddef.h>

#ifdef __cplusplus
#define PEXORA_LAYOUT_ASSERT(condition, message) static_assert(condition, message)
#else
#define PEXORA_LAYOUT_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#define PEXORA_ASSERT_SIZE(type, bytes) \
    PEXORA_LAYOUT_ASSERT(sizeof(type) == (bytes), "size of " #type)
#define PEXORA_ASSERT_OFFSET(type, field, offset) \
    PEXORA_LAYOUT_ASSERT(offsetof(type, field) == (offset), "offset of " #type "." #field)

/* Records that hold pointers keep their field order but take native pointers; their offsets
   are locked for the one ABI we build for. */
#if defined(__x86_64__) && defined(__LP64__)
#define PEXORA_ABI_X86_64 1
#else
#define PEXORA_ABI_X86_64 0
#endif

#endif
